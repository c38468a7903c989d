# Compiler settings shared by every target of ours.

add_library(tessix_options INTERFACE)
target_compile_options(tessix_options INTERFACE -Wall -Wextra)
target_include_directories(tessix_options INTERFACE ${PROJECT_SOURCE_DIR})

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_CXX_COMPILER MATCHES "i686")
    # 32-bit x86: keep float math in SSE registers, so flush-to-zero covers it and
    # results match the 64-bit builds.
    target_compile_options(tessix_options INTERFACE -msse2 -mfpmath=sse)
endif()

if(WIN32)
    set(TESSIX_PLATFORM win32)
    # Each DLL must need only Windows system libraries.
    target_link_options(tessix_options INTERFACE -static-libgcc -static-libstdc++)
else()
    set(TESSIX_PLATFORM posix)
endif()

if(TESSIX_SANITIZE)
    target_compile_options(tessix_options INTERFACE -fsanitize=${TESSIX_SANITIZE} -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=all)
    target_link_options(tessix_options INTERFACE -fsanitize=${TESSIX_SANITIZE})
endif()

# tessix_library(<name> SOURCES ... [POSIX ...] [WIN32 ...] [LINKS ...])
# A static library of ours; POSIX and WIN32 list the platform variant files of the folder.
function(tessix_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;POSIX;WIN32;LINKS" ${ARGN})
    set(sources ${ARG_SOURCES})
    if(WIN32)
        list(APPEND sources ${ARG_WIN32})
    else()
        list(APPEND sources ${ARG_POSIX})
    endif()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC tessix_options ${ARG_LINKS})
endfunction()
