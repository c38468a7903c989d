/*
 * Runs a private Xvfb child process for tests. `start` stops any server already running, builds
 * the argument list, and forks. The child execs Xvfb and hands it the write end of a pipe as
 * `-displayfd`, while the parent reads the display number from the other end. The parent then
 * proves the server is up with a probe connection, records the name, and points DISPLAY at it
 * after saving the old value. `stop` ends and reaps the child and puts DISPLAY back. A positive
 * `pid_` means a child exists, and a non-empty `display_` means DISPLAY was changed.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tessix::test
{

namespace
{

int64_t elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

// Stores the reason only when the caller passed a string, and always returns false, so each
// failure path is a single `return fail(...)`.
bool fail(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// Reads the display number that Xvfb writes to the pipe once it is ready.
bool readDisplayNumber(int fd, int timeoutMs, std::string& number)
{
    // The time-out covers the whole answer, not each poll: if timeoutMs is 1000 and 300 ms have
    // passed, the next poll waits at most 700 ms.
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const int64_t left = timeoutMs - elapsedMs(start);
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        // A poll interrupted by a signal is retried with the remaining time instead of counting as
        // a time-out.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // Xvfb ended without answering
        // The digits may come over several reads, so they accumulate in `number` across passes.
        // Only a newline ends the answer, and a newline before any digit counts as failure.
        for (ssize_t i = 0; i < n; ++i)
        {
            if (buffer[i] == '\n')
                return !number.empty();
            number.push_back(buffer[i]);
        }
    }
}

} // namespace

bool XvfbServer::start(const std::vector<XvfbScreen>& screens, std::string* error, int timeoutMs)
{
    stop();
    int fds[2];
    // With O_CLOEXEC neither end leaks into another exec'd program; the child clears the flag on
    // the write end only.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail(error, "pipe2 failed");

    // Everything the child needs is prepared before fork: after it only exec-safe calls run.
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-nolisten", "tcp",        "-noreset"};
    for (size_t i = 0; i < screens.size(); ++i)
    {
        args.push_back("-screen");
        args.push_back(std::to_string(i));
        // For example, the entry {800, 600, 16} at index 0 adds "-screen 0 800x600x16".
        args.push_back(std::to_string(screens[i].width) + "x" + std::to_string(screens[i].height) +
                       "x" + std::to_string(screens[i].depth));
    }
    // `argv` points into the strings of `args`, so `args` must stay untouched until execvp.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool verbose = std::getenv("TESSIX_XVFB_VERBOSE") != nullptr;

    // The parent's pid is taken before the fork so the child can detect a parent that died before
    // prctl took effect. In that case getppid differs, and the child exits rather than start an
    // orphaned Xvfb.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return fail(error, "fork failed");
    }
    if (pid == 0)
    {
        // The kernel sends SIGTERM to this child when its parent dies, so Xvfb ends with a crashed
        // test program.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        fcntl(fds[1], F_SETFD, 0); // the write end survives exec
        if (!verbose)
        {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // The parent's copy of the write end must be closed. Otherwise the read would never see
    // end-of-file when Xvfb exits or exec fails, and would wait out the full time-out.
    close(fds[1]);
    // `pid_` is set before waiting, so the `stop()` on each failure path below kills and reaps the
    // child.
    pid_ = pid;
    std::string number;
    const bool answered = readDisplayNumber(fds[0], timeoutMs, number);
    close(fds[0]);
    if (!answered)
    {
        stop();
        return fail(error, "Xvfb did not report a display (is it installed?)");
    }
    // An answer of "1\n" becomes ":1".
    const std::string name = ":" + number;

    // -displayfd answers once the server listens; a first connection confirms it.
    Display* probe = XOpenDisplay(name.c_str());
    if (probe == nullptr)
    {
        stop();
        return fail(error, "cannot connect to Xvfb on " + name);
    }
    XCloseDisplay(probe);
    display_ = name;

    // DISPLAY is saved and changed only after the probe succeeds, so a failed start leaves the
    // environment as it was. `hadDisplay_` tells an unset DISPLAY apart from an empty one.
    const char* old = std::getenv("DISPLAY");
    hadDisplay_ = old != nullptr;
    savedDisplay_ = old != nullptr ? old : "";
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

void XvfbServer::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    // The loop polls every 2 ms. It ends once waitpid returns the pid (reaped) or -1, for example
    // when the child is already gone.
    while (waitpid(pid_, &status, WNOHANG) == 0)
    {
        if (elapsedMs(start) > 5000)
        {
            // After 5 s without exiting, the child is killed outright and reaped with a blocking
            // wait.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    // DISPLAY is restored only if `start` got as far as setting it; a start that failed after the
    // fork leaves `display_` empty.
    if (!display_.empty())
    {
        if (hadDisplay_)
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    display_.clear();
}

} // namespace tessix::test
