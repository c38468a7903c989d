// POSIX form of the shared-library calls: dlopen with immediate binding and local symbols, so
// a loaded library neither defers a missing function to its first call nor lends its names to
// libraries loaded later.

#include <dlfcn.h>

#include "tessix/core/sharedlib.h"

namespace tessix {

SharedLibHandle openSharedLib(const char* path) noexcept
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* findSharedLibSymbol(SharedLibHandle library, const char* name) noexcept
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void closeSharedLib(SharedLibHandle library) noexcept
{
    if (library != nullptr)
        dlclose(library);
}

} // namespace tessix
