// Linux form of the web-page opener: "xdg-open" started with posix_spawnp and an argument
// vector, so the address reaches it as one argument, byte for byte, whatever it contains (no
// shell ever parses it). A small detached thread reaps the child, so the caller never waits for
// the desktop and no zombie process is left behind.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tessix/core/browser.h"
#include "tessix/core/heap.h"

extern char** environ;

namespace tessix {

namespace {

constexpr size_t kReaperStackBytes = 64 * 1024;

/// Body of the reaper thread: waits for the opener to end (the desktop's opener may stay until
/// the browser closes). The host may reap all its children itself, in which case waitpid
/// reports that there is no such child, which ends the wait as well.
void* reapChild(void* pid)
{
    auto child = static_cast<pid_t>(reinterpret_cast<intptr_t>(pid));
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    return nullptr;
}

/// Keeps the module that holds this code loaded for the rest of the process: a reaper thread
/// may outlive the plug-in instance, and the host must not unmap the code it runs.
void keepModuleLoaded()
{
    static std::atomic<bool> pinned{false};
    if (pinned.exchange(true))
        return;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&reapChild), &info) == 0 || info.dli_fname == nullptr)
        return;
    // RTLD_NOLOAD only promotes the flags of the already loaded module; the reference it adds
    // is deliberately never released.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

/// Starts a detached thread that reaps `child`. When no thread can be started the child is
/// left to the process (it becomes a zombie until the host exits); the page still opens.
void reapInBackground(pid_t child)
{
    keepModuleLoaded();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t stack = kReaperStackBytes;
    if (stack < static_cast<size_t>(PTHREAD_STACK_MIN))
        stack = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    void* argument = reinterpret_cast<void*>(static_cast<intptr_t>(child));
    if (pthread_create(&thread, &attr, reapChild, argument) != 0)
        waitpid(child, nullptr, WNOHANG); // collect it now if it has already ended
    pthread_attr_destroy(&attr);
}

} // namespace

bool openInBrowser(size_t length, const char* url) noexcept
{
    if (!isOpenableBrowserAddress(url, length))
        return false;

    auto* address = static_cast<char*>(safeMalloc(length + 1));
    memcpy(address, url, length);
    address[length] = 0;
    char program[] = "xdg-open";
    char* arguments[] = {program, address, nullptr};

    // The opener reads nothing from the host's standard input, and starts with default signal
    // handling and an empty signal mask whatever the calling thread had.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool haveActions = posix_spawn_file_actions_init(&actions) == 0;
    bool haveAttributes = posix_spawnattr_init(&attributes) == 0;
    if (haveActions)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (haveAttributes)
    {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    pid_t child = 0;
    int result = posix_spawnp(&child, program, haveActions ? &actions : nullptr,
                              haveAttributes ? &attributes : nullptr, arguments, environ);

    if (haveAttributes)
        posix_spawnattr_destroy(&attributes);
    if (haveActions)
        posix_spawn_file_actions_destroy(&actions);
    free(address);

    if (result != 0)
        return false; // no opener on this system (the C library has collected the child)
    reapInBackground(child);
    return true;
}

} // namespace tessix
