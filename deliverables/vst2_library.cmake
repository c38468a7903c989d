# The VST2 libraries, from the same sources on every target:
# - Windows x86 (`sarvello-vst2-x86`, the deliverable): vst2/Sarvello.dll
# - Windows x64 (`sarvello-vst2-x64-test`, for the tests under wine64 only): vst2/Sarvello.dll
# - Linux (`sarvello-vst2-linux-test`, for the tests only): vst2/Sarvello.so
if(NOT TARGET tessix_vst2 OR NOT TARGET sarvello)
    message(STATUS "VST2 library skipped: the VST2 binding or the effect is not built")
    return()
endif()

set(SARVELLO_VST2_FOLDER ${CMAKE_BINARY_DIR}/vst2)
if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(vst2_target sarvello-vst2-x64-test)
    else()
        set(vst2_target sarvello-vst2-x86)
    endif()
    add_library(${vst2_target} SHARED sarvello_vst2.cpp vst2_exports.def)
    set_target_properties(${vst2_target} PROPERTIES
        OUTPUT_NAME Sarvello
        PREFIX ""
        RUNTIME_OUTPUT_DIRECTORY ${SARVELLO_VST2_FOLDER}
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/vst2-import)
    # The .def file names the exports; kill-at keeps every name plain on 32-bit.
    target_link_options(${vst2_target} PRIVATE -Wl,--kill-at)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vst2_target sarvello-vst2-linux-test)
    add_library(${vst2_target} SHARED sarvello_vst2.cpp)
    set_target_properties(${vst2_target} PROPERTIES
        OUTPUT_NAME Sarvello
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${SARVELLO_VST2_FOLDER}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vst2_exports.map)
    target_link_options(${vst2_target} PRIVATE
        -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/vst2_exports.map)
    if(NOT TESSIX_SANITIZE)
        target_link_options(${vst2_target} PRIVATE -static-libstdc++ -static-libgcc
                                                   -Wl,--no-undefined)
    endif()
else()
    message(STATUS "VST2 library skipped: no layout for this target")
    return()
endif()

# The entry point lives in the binding's library and nothing here calls it: link it whole.
target_link_libraries(${vst2_target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessix_vst2>" sarvello)
set(SARVELLO_VST2_TARGET ${vst2_target} CACHE INTERNAL "The VST2 library target")
