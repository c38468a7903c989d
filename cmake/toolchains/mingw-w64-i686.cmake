# Cross toolchain for 32-bit Windows (Debian's g++-mingw-w64-i686). Running its programs
# needs a 32-bit wine, which the build machines lack: this tree is compiled and linked only.
set(TESSIX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# 32-bit Windows callers (hosts built with other compilers, the thread start of the C runtime)
# only keep the stack 4-byte aligned, while GCC assumes 16 bytes for its SSE spills: let every
# function that needs more realign the stack itself.
set(TESSIX_MINGW_FLAGS "-mincoming-stack-boundary=2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
