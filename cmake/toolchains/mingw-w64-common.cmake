# Shared part of the mingw-w64 cross toolchains. The including file sets
# TESSIX_MINGW_TRIPLE (e.g. x86_64-w64-mingw32), CMAKE_SYSTEM_PROCESSOR and, optionally,
# TESSIX_MINGW_FLAGS (extra compiler flags) first.

set(CMAKE_SYSTEM_NAME Windows)

# Debian ships each compiler in two thread models; the win32 one has no std::thread or
# std::mutex (nothing of ours uses them) and needs no winpthread DLL. Fall back to the plain
# names where only one model is installed.
find_program(CMAKE_C_COMPILER
    NAMES ${TESSIX_MINGW_TRIPLE}-gcc-win32 ${TESSIX_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER
    NAMES ${TESSIX_MINGW_TRIPLE}-g++-win32 ${TESSIX_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSIX_MINGW_TRIPLE}-windres)

# In strict C++ mode the mingw-w64 <cmath> defines M_PI and its kin only on request; the
# GNU C library always does.
set(CMAKE_C_FLAGS_INIT "${TESSIX_MINGW_FLAGS} -D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "${TESSIX_MINGW_FLAGS} -D_USE_MATH_DEFINES")

set(CMAKE_FIND_ROOT_PATH /usr/${TESSIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link every runtime library of the compiler statically (libgcc, libstdc++ and, should a
# posix-model compiler be picked, winpthread), so that our DLLs and test programs need only
# Windows system libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
