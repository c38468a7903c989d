// The platform-independent half of the run-time loaders: opening a list of libraries and
// resolving a list of names in them, all or nothing.

#include "tessix/core/sharedlib.h"

#include <cstdio>

namespace tessix {

SharedLibLoader::~SharedLibLoader()
{
    // A successful load stays: global function pointers may still refer into its libraries.
}

// Replaces any earlier path; a null path leaves it empty, so `resolveAll` then opens the list it
// is given.
void SharedLibLoader::setLibraryPath(const char* path) noexcept
{
    libraryPath_.clear();
    if (path != nullptr)
        libraryPath_.append(path);
}

bool SharedLibLoader::resolveAll(const char* const* libraries, int numLibraries,
                                 const char* const* names, void** addresses,
                                 int numNames) noexcept
{
    missingSymbol_ = nullptr;
    failure_[0] = '\0';
    // Libraries are opened only while none are held, so a call after a success resolves names in
    // the libraries already open.
    if (numHandles_ == 0)
    {
        if (!libraryPath_.isEmpty())
        {
            // A set path overrides the caller's list: exactly one library is opened, from
            // `libraryPath_`.
            libraries = nullptr;
            numLibraries = 1;
        }
        if (numLibraries < 1 || numLibraries > kMaxLibraries)
        {
            recordFailure("wrong number of libraries", nullptr);
            return false;
        }
        for (int i = 0; i < numLibraries; ++i)
        {
            const char* path = libraries != nullptr ? libraries[i] : libraryPath_.cstr();
            handles_[i] = openSharedLib(path);
            if (handles_[i] == nullptr)
            {
                recordFailure("cannot open library", path);
                closeAll();
                return false;
            }
            // Counted after each successful open, so the symbol search below sees only open
            // handles.
            numHandles_ = i + 1;
        }
    }

    for (int n = 0; n < numNames; ++n)
    {
        addresses[n] = nullptr;
        // Libraries are searched in order and the first one that has the name wins.
        for (int i = 0; i < numHandles_ && addresses[n] == nullptr; ++i)
            addresses[n] = findSharedLibSymbol(handles_[i], names[n]);
        // All or nothing: one missing name closes every library and fails the whole call.
        if (addresses[n] == nullptr)
        {
            missingSymbol_ = names[n];
            recordFailure("missing symbol", names[n]);
            closeAll();
            return false;
        }
    }
    return true;
}

void SharedLibLoader::recordFailure(const char* what, const char* name) noexcept
{
    // `snprintf` truncates a long message to the size of `failure_`.
    if (name != nullptr)
        snprintf(failure_, sizeof failure_, "%s: %s", what, name);
    else
        snprintf(failure_, sizeof failure_, "%s", what);
}

void SharedLibLoader::closeAll() noexcept
{
    for (int i = 0; i < kMaxLibraries; ++i)
    {
        closeSharedLib(handles_[i]);
        handles_[i] = nullptr;
    }
    // Zero handles makes the next `resolveAll` open its libraries again.
    numHandles_ = 0;
}

} // namespace tessix
