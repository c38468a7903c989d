// The module entry and exit that Linux hosts look up before anything else: nothing to set up,
// so both answer true.

#include "tessix/vst3/vst3entry.h"

extern "C"
{

    /// [main-thread]
    TESSIX_VST3_EXPORT bool ModuleEntry(void*)
    {
        return true;
    }

    /// [main-thread]
    TESSIX_VST3_EXPORT bool ModuleExit()
    {
        return true;
    }

} // extern "C"
