# Tests of the VST2 library as hosts see it: the static checks of a Windows DLL (machine type,
# exports, imports), our own small host loading the binary (natively against the Linux test
# library, under wine against the 64-bit Windows test DLL), and, natively, the VST2 scanner of
# Debian's DAW package. The 32-bit deliverable is checked statically by scripts/test-windows.sh.
# Label `windows`: the tests of the Windows library that the Windows x64 tree runs.
if(NOT SARVELLO_VST2_TARGET OR NOT TARGET ${SARVELLO_VST2_TARGET})
    return()
endif()

set(vst2_binary $<TARGET_FILE:${SARVELLO_VST2_TARGET}>)
if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(vst2_format pei-x86-64)
    else()
        set(vst2_format pei-i386)
    endif()
    string(REGEX REPLACE "objdump$" "nm" vst2_nm ${CMAKE_OBJDUMP})
    add_test(NAME test_vst2_binary
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vst2_binary_checks.sh ${CMAKE_OBJDUMP}
                     ${vst2_nm} ${CMAKE_FIND_ROOT_PATH}/lib ${vst2_format} ${vst2_binary})
    set(vst2_module_source vst3_module_win32.cpp)
else()
    add_test(NAME test_vst2_binary
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vst3_exports.sh linux nm ${vst2_binary}
                     VSTPluginMain)
    set(vst2_module_source vst3_module_posix.cpp)
endif()
set_tests_properties(test_vst2_binary PROPERTIES LABELS "unit;vst2;windows" TIMEOUT 60)

# 32-bit Windows programs cannot run on the build machines.
if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
endif()

tessix_test(test_vst2_host SOURCES vst2_host_test.cpp ${vst2_module_source}
    LIBS sarvello tessix_test_signals ${CMAKE_DL_LIBS} LABELS vst2 windows)
target_compile_definitions(test_vst2_host PRIVATE SARVELLO_VST2_BINARY="${vst2_binary}")
add_dependencies(test_vst2_host ${SARVELLO_VST2_TARGET})

if(NOT WIN32)
    set(vst2_preload "")
    if(TESSIX_SANITIZE MATCHES "address")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                        OUTPUT_VARIABLE vst2_preload OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    add_test(NAME test_vst2_ardour_scan
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/vst2_ardour_scan.sh ${vst2_binary}
                     ${CMAKE_BINARY_DIR}/vst2-scanner ${CMAKE_BINARY_DIR}/vst3-scanner
                     ${vst2_preload})
    set_tests_properties(test_vst2_ardour_scan PROPERTIES
        LABELS "unit;vst2" TIMEOUT 400 SKIP_RETURN_CODE 77)
    # Both scan tests use the package the VST3 one extracts: run after it when both run.
    if(TEST test_vst3_ardour_scan)
        set_tests_properties(test_vst2_ardour_scan PROPERTIES DEPENDS test_vst3_ardour_scan)
    endif()
endif()
