/*
 * Opens a plug-in binary with dlopen, finds its exports with dlsym and closes it with dlclose; a
 * failed load copies dlerror's message into the caller's buffer.
 */
#include <dlfcn.h>

#include <cstdio>

#include "deliverables/vst3_module.h"

namespace vst3host
{

void* openModule(const char* path, char* error, int errorSize)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        snprintf(error, size_t(errorSize), "%s", dlerror());
    return module;
}

void* findSymbol(void* module, const char* name)
{
    return dlsym(module, name);
}

void closeModule(void* module)
{
    dlclose(module);
}

} // namespace vst3host
