#pragma once
/// Loading shared libraries at run time and looking up their functions by name: the platform
/// calls (POSIX `dlopen`/`dlsym`, Windows `LoadLibrary`/`GetProcAddress`) behind three plain
/// functions, and `SharedLibLoader`, the base of objects that fill a fixed list of global
/// function pointers from one or more libraries.

#include "tessix/core/string.h"

namespace tessix {

/// A loaded library; null for none.
using SharedLibHandle = void*;

/// Loads the library at `path` (UTF-8; a bare file name uses the platform's search rules) with
/// every symbol bound at once and kept out of the global namespace. Null when `path` is null
/// or empty or the library cannot be loaded. [main-thread]
SharedLibHandle openSharedLib(const char* path) noexcept;

/// Address of the symbol `name` exported by `library` (POSIX: or by a library it loaded as
/// its dependency; never by the rest of the process), or null when `library` or `name` is null
/// or the symbol is missing. [any-thread]
void* findSharedLibSymbol(SharedLibHandle library, const char* name) noexcept;

/// Releases one load of `library`; null is ignored. Every address found in it is invalid once
/// its last load is released. [main-thread]
void closeSharedLib(SharedLibHandle library) noexcept;

/// Base of the run-time loaders of system libraries. A loader owns up to `kMaxLibraries`
/// library handles and resolves a fixed list of function names into global function pointers
/// that the rest of the code calls.
///
/// All or nothing: `loadSymbols` either resolves the whole list and stores every pointer, or
/// reports the failure (`failure()`, `missingSymbol()`), sets every pointer of its list to
/// null and releases what it opened. A successful load keeps its libraries loaded for the
/// rest of the process, since the global pointers refer into them; the pointers are shared by
/// every loader of a kind, so the last `loadSymbols` of that kind decides them.
class SharedLibLoader
{
public:
    /// Most libraries one loader opens.
    static constexpr int kMaxLibraries = 3;

    /// Null handles and no library name: nothing is opened before `loadSymbols`.
    SharedLibLoader() noexcept = default;
    SharedLibLoader(const SharedLibLoader&) = delete;
    SharedLibLoader& operator=(const SharedLibLoader&) = delete;
    virtual ~SharedLibLoader();

    /// Opens the loader's libraries and resolves its whole list. True when every function was
    /// found; false with every pointer of the list null otherwise. A loader that has already
    /// loaded looks the names up again in the libraries it holds. [main-thread, allocates]
    virtual bool loadSymbols() noexcept = 0;

    /// Makes `loadSymbols` open the one library at `path` (copied) instead of the loader's
    /// own libraries, and look every name up there. Null or empty restores the loader's own.
    /// [main-thread, allocates]
    void setLibraryPath(const char* path) noexcept;

    /// True after a successful `loadSymbols`. [any-thread]
    bool isLoaded() const noexcept { return numHandles_ > 0; }
    /// The first library handle; null until loaded. [any-thread]
    SharedLibHandle handle() const noexcept { return handles_[0]; }
    /// Name of the first function the last failed `loadSymbols` did not find; null when the
    /// last load succeeded, has not run, or failed because a library did not open.
    const char* missingSymbol() const noexcept { return missingSymbol_; }
    /// What went wrong in the last `loadSymbols`, as text; empty when nothing did.
    const char* failure() const noexcept { return failure_; }

protected:
    /// Opens `libraries` (or the path set by `setLibraryPath`; neither when the loader holds
    /// its libraries already) and looks each of `names` up in them, in order, into
    /// `addresses`. True when everything was found; on failure the handles are released, the
    /// reason is recorded and `addresses` must not be used. [main-thread]
    bool resolveAll(const char* const* libraries, int numLibraries, const char* const* names,
                    void** addresses, int numNames) noexcept;

private:
    void recordFailure(const char* what, const char* name) noexcept;
    void closeAll() noexcept;

    SharedLibHandle handles_[kMaxLibraries] = {};
    int numHandles_ = 0;
    String libraryPath_;
    const char* missingSymbol_ = nullptr;
    char failure_[160] = {};
};

} // namespace tessix
