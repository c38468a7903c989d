# Tests of the AAX deliverable as a host sees it: the export and import tables (objdump), and our
# own small AAX host (tests/tessix/aax/aax_fakehost) loading the DLL with LoadLibrary and driving
# it through its exports only, under wine in the 64-bit Windows tree (label `windows`).
if(NOT SARVELLO_AAX_TARGET OR NOT TARGET tessix_aax_test_host)
    return()
endif()
if(NOT TARGET ${SARVELLO_AAX_TARGET})
    return()
endif()

set(aax_binary $<TARGET_FILE:${SARVELLO_AAX_TARGET}>)
add_test(NAME test_aax_binary
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/aax_binary_checks.sh ${CMAKE_OBJDUMP} ${aax_binary})
set_tests_properties(test_aax_binary PROPERTIES LABELS "unit;aax;windows" TIMEOUT 60)

tessix_test(test_aax_host SOURCES aax_host_test.cpp vst3_module_win32.cpp
    LIBS tessix_aax_test_host sarvello tessix_test_signals LABELS aax windows)
target_compile_definitions(test_aax_host PRIVATE SARVELLO_AAX_BINARY="${aax_binary}")
add_dependencies(test_aax_host ${SARVELLO_AAX_TARGET})
