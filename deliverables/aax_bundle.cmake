# The AAX binding in the Windows deliverables:
# - Windows x64 (`sarvello-aax-x64`, the AAX deliverable): Sarvello.aaxplugin/Contents/x64/
#   Sarvello.aaxplugin, exporting exactly the eight names of aax_exports.def;
# - every other Windows deliverable carries the binding too, linked whole but not exported
#   (their .def files name only their own entry points).
# No AAX host runs on Linux: there the binding is only built and tested as a library.
if(NOT WIN32 OR NOT TARGET tessix_aax OR NOT TARGET sarvello)
    return()
endif()

foreach(carrier IN ITEMS "${SARVELLO_VST3_TARGET}" "${SARVELLO_VST2_TARGET}")
    if(carrier AND TARGET ${carrier})
        target_link_libraries(${carrier} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessix_aax>")
    endif()
endforeach()

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
endif()

set(SARVELLO_AAX_BUNDLE ${CMAKE_BINARY_DIR}/Sarvello.aaxplugin CACHE INTERNAL "The AAX bundle")
add_library(sarvello-aax-x64 SHARED sarvello_aax.cpp aax_exports.def)
set_target_properties(sarvello-aax-x64 PROPERTIES
    OUTPUT_NAME Sarvello
    PREFIX ""
    SUFFIX .aaxplugin
    RUNTIME_OUTPUT_DIRECTORY ${SARVELLO_AAX_BUNDLE}/Contents/x64
    # The import library is of no use to anyone: keep it out of the bundle.
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/aax-import)
# The entry points live in the binding's library and nothing here calls them: link it whole.
target_link_libraries(sarvello-aax-x64 PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessix_aax>" sarvello)
set(SARVELLO_AAX_TARGET sarvello-aax-x64 CACHE INTERNAL "The AAX deliverable's target")
