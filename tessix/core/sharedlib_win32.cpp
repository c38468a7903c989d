// Windows form of the shared-library calls. The path is UTF-8: it is converted to UTF-16, so
// names outside the system's code page load too.

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/core/sharedlib.h"

namespace tessix {

SharedLibHandle openSharedLib(const char* path) noexcept
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    size_t bytes = strlen(path);
    if (bytes > 32767) // longest path Windows accepts
        return nullptr;
    int length = static_cast<int>(bytes);
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, nullptr, 0);
    if (units <= 0)
        return nullptr; // not UTF-8
    auto* widePath =
        static_cast<wchar_t*>(safeMalloc((static_cast<size_t>(units) + 1) * sizeof(wchar_t)));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, length, widePath, units);
    widePath[units] = 0;
    HMODULE module = LoadLibraryW(widePath);
    free(widePath);
    return reinterpret_cast<SharedLibHandle>(module);
}

void* findSharedLibSymbol(SharedLibHandle library, const char* name) noexcept
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<void*>(address);
}

void closeSharedLib(SharedLibHandle library) noexcept
{
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace tessix
