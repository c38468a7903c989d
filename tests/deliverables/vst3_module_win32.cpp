/*
 * Opens a plug-in binary with LoadLibraryA, finds its exports with GetProcAddress and closes it
 * with FreeLibrary; a failed load reports the path tried and the system error code.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "deliverables/vst3_module.h"

namespace vst3host
{

void* openModule(const char* path, char* error, int errorSize)
{
    // A Unix path (the build tree under wine) is reached through wine's drive Z:.
    std::string windowsPath = path;
    // "/build/x.vst3" becomes "Z:/build/x.vst3" here and then "Z:\build\x.vst3" after the slash
    // loop.
    if (!windowsPath.empty() && windowsPath[0] == '/')
        windowsPath = "Z:" + windowsPath;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    HMODULE module = LoadLibraryA(windowsPath.c_str());
    if (module == nullptr)
        snprintf(error, size_t(errorSize), "LoadLibrary(%s) failed: %lu", windowsPath.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void closeModule(void* module)
{
    FreeLibrary(static_cast<HMODULE>(module));
}

} // namespace vst3host
