# The VST3 bundles, from the same sources on every target:
# - Windows x64 (`sarvello-vst3-x64`): Sarvello.vst3/Contents/x86_64-win/Sarvello.vst3
# - Windows x86 (`sarvello-vst3-x86`): Sarvello.vst3/Contents/x86-win/Sarvello.vst3
# - Linux (`sarvello-vst3-linux`, for testing only): Sarvello.vst3/Contents/x86_64-linux/Sarvello.so
if(NOT TARGET tessix_vst3 OR NOT TARGET sarvello)
    message(STATUS "VST3 bundle skipped: the VST3 binding or the effect is not built")
    return()
endif()

set(SARVELLO_VST3_BUNDLE ${CMAKE_BINARY_DIR}/Sarvello.vst3 CACHE INTERNAL "The VST3 bundle folder")

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(vst3_target sarvello-vst3-x64)
        set(vst3_arch x86_64-win)
    else()
        set(vst3_target sarvello-vst3-x86)
        set(vst3_arch x86-win)
    endif()
    add_library(${vst3_target} SHARED sarvello_vst3.cpp vst3_exports.def)
    set_target_properties(${vst3_target} PROPERTIES
        OUTPUT_NAME Sarvello
        PREFIX ""
        SUFFIX .vst3
        RUNTIME_OUTPUT_DIRECTORY ${SARVELLO_VST3_BUNDLE}/Contents/${vst3_arch}
        # The import library is of no use to anyone: keep it out of the bundle.
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/vst3-import)
    # The .def file names the exports; kill-at keeps every name plain on 32-bit.
    target_link_options(${vst3_target} PRIVATE -Wl,--kill-at)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vst3_target sarvello-vst3-linux)
    add_library(${vst3_target} SHARED sarvello_vst3.cpp)
    set_target_properties(${vst3_target} PROPERTIES
        OUTPUT_NAME Sarvello
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${SARVELLO_VST3_BUNDLE}/Contents/x86_64-linux
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vst3_exports.map)
    target_link_options(${vst3_target} PRIVATE
        -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/vst3_exports.map)
    if(NOT TESSIX_SANITIZE)
        target_link_options(${vst3_target} PRIVATE -static-libstdc++ -static-libgcc
                                                   -Wl,--no-undefined)
    endif()
else()
    message(STATUS "VST3 bundle skipped: no bundle layout for this target")
    return()
endif()

# The entry points live in the binding's library and nothing here calls them: link it whole.
target_link_libraries(${vst3_target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessix_vst3>" sarvello)
set(SARVELLO_VST3_TARGET ${vst3_target} CACHE INTERNAL "The VST3 bundle's library target")
