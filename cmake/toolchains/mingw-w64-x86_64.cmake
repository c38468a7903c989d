# Cross toolchain for 64-bit Windows (Debian's g++-mingw-w64-x86-64). Test programs run
# under wine64 through scripts/wine-run.sh.
set(TESSIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

get_filename_component(_tessixRoot ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_tessixRoot}/scripts/wine-run.sh)
