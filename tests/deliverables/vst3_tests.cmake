# Tests of the VST3 bundle as hosts see it: the export list (nm or objdump), our own small host
# loading the binary (natively against the Linux test bundle, under wine against the 64-bit
# Windows bundle), and, natively, the VST3 scanner of Debian's DAW package. Label `windows`: the
# tests of the Windows bundle that the Windows x64 tree runs (the host under wine).
if(NOT SARVELLO_VST3_TARGET OR NOT TARGET ${SARVELLO_VST3_TARGET})
    return()
endif()

set(vst3_binary $<TARGET_FILE:${SARVELLO_VST3_TARGET}>)
if(WIN32)
    set(vst3_kind windows)
    set(vst3_exports GetPluginFactory InitDll ExitDll bundleEntry bundleExit)
    set(vst3_dump_tool ${CMAKE_OBJDUMP})
    set(vst3_module_source vst3_module_win32.cpp)
else()
    set(vst3_kind linux)
    set(vst3_exports GetPluginFactory InitDll ExitDll bundleEntry bundleExit ModuleEntry ModuleExit)
    set(vst3_dump_tool nm)
    set(vst3_module_source vst3_module_posix.cpp)
endif()

add_test(NAME test_vst3_exports
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vst3_exports.sh ${vst3_kind} ${vst3_dump_tool}
                 ${vst3_binary} ${vst3_exports})
set_tests_properties(test_vst3_exports PROPERTIES LABELS "unit;vst3;windows" TIMEOUT 60)

# 32-bit Windows programs cannot run on the build machines: that tree checks the exports only.
if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
endif()

tessix_test(test_vst3_host SOURCES vst3_host_test.cpp ${vst3_module_source}
    LIBS tessix_vst3 sarvello ${CMAKE_DL_LIBS} LABELS vst3 windows)
target_compile_definitions(test_vst3_host PRIVATE SARVELLO_VST3_BINARY="${vst3_binary}")
add_dependencies(test_vst3_host ${SARVELLO_VST3_TARGET})

# The editor's view attached to an X11 window of a private Xvfb server (Linux).
if(NOT WIN32 AND TARGET tessix_test_x11)
    tessix_test(test_vst3_view_x11 SOURCES vst3_view_x11_test.cpp ${vst3_module_source}
        LIBS tessix_vst3 tessix_test_x11 ${CMAKE_DL_LIBS} LABELS vst3 gui)
    target_compile_definitions(test_vst3_view_x11 PRIVATE SARVELLO_VST3_BINARY="${vst3_binary}")
    add_dependencies(test_vst3_view_x11 ${SARVELLO_VST3_TARGET})
endif()

if(NOT WIN32)
    set(vst3_preload "")
    if(TESSIX_SANITIZE MATCHES "address")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                        OUTPUT_VARIABLE vst3_preload OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    add_test(NAME test_vst3_ardour_scan
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vst3_ardour_scan.sh ${SARVELLO_VST3_BUNDLE}
                     ${CMAKE_BINARY_DIR}/vst3-scanner ${vst3_preload})
    set_tests_properties(test_vst3_ardour_scan PROPERTIES
        LABELS "unit;vst3" TIMEOUT 400 SKIP_RETURN_CODE 77)
endif()
