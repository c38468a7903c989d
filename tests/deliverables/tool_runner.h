#pragma once
// Runs the real LV2 tools (and JACK) from the deliverable tests: child processes with their
// own environment, optional text on stdin, captured output and a bounded run time. Also the
// settings every test shares: where the bundle is and how a sanitized library gets loaded into
// a tool that is not sanitized itself; and what the JACK hosts' tests ask of a server.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/wait.h"

extern char** environ;

namespace lv2tools {

/// The bundle folder, the LV2_PATH folder that holds only the bundle, and the sanitizer runtime
/// to preload into plain tools (empty in a normal build).
inline const char* bundleDir() { return SARVELLO_LV2_BUNDLE; }
inline const char* lv2Path() { return SARVELLO_LV2_PATH; }
inline const char* asanRuntime() { return SARVELLO_ASAN_RUNTIME; }

struct Result
{
    int exitCode = -1;     ///< exit status, or 128 + signal
    bool timedOut = false; ///< killed after the time limit
    std::string out;
    std::string err;
};

/// The environment a tool that loads the plug-in runs with: LV2_PATH at the folder of links to
/// the bundle and the LV2 vocabulary bundles (never the machine's other plug-ins), and in a
/// sanitized build the sanitizer runtime preloaded.
inline std::vector<std::string> pluginEnvironment()
{
    std::vector<std::string> env = {std::string("LV2_PATH=") + lv2Path()};
    if (asanRuntime()[0] != '\0')
    {
        env.push_back(std::string("LD_PRELOAD=") + asanRuntime());
        // The tools' own allocations are not ours to judge; the lilv host test checks leaks.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    }
    return env;
}

/// A running child process with pipes to its stdin, stdout and stderr.
///
/// A thread of the Process reads the child's output from the start: a child that writes more
/// than a pipe holds (a JACK server logging every late cycle of a loaded machine) would
/// otherwise stop in the middle of a write, and with it whatever the test waits for.
class Process
{
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        // Everything the child needs is built before the fork: the child of a process with
        // threads runs only async-signal-safe calls until exec.
        std::vector<std::string> envStrings;
        for (char** e = environ; *e != nullptr; ++e)
            envStrings.push_back(*e);
        for (const std::string& e : env)
            setVariable(envStrings, e);
        std::vector<char*> envp;
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        // Close-on-exec, so that no other child started meanwhile holds on to these pipes (a
        // stdin that never reaches its end of file because a later child kept it open).
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0)
        {
            // dup2 clears close-on-exec; a pipe end that already has its number keeps it.
            const std::pair<int, int> ends[] = {{in[0], 0}, {out[1], 1}, {err[1], 2}};
            for (auto [fd, target] : ends)
                if (fd == target)
                    fcntl(fd, F_SETFD, 0);
                else
                    dup2(fd, target);
            setpgid(0, 0);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_); // as the child does: whichever runs first wins the race
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        signal(SIGPIPE, SIG_IGN);
        if (pid_ > 0)
        {
            reader_ = std::thread([this, o = out[0], e = err[0]] { readOutput(o, e); });
        }
        else
        {
            close(out[0]);
            close(err[0]);
            outputEnded_ = true;
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        // Asked to end first: a killed JACK server never frees its place in JACK's table of
        // servers, and the table is small.
        if (pid_ > 0 && !finished_)
            stop(SIGTERM, 5000);
        stopReading(2000);
        closeInput();
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    /// Whether the process is still running (false once it has ended, and it is reaped then).
    bool alive() { return pid_ > 0 && !finished_ && reapBy(std::chrono::steady_clock::now()) < 0; }

    void write(const std::string& text)
    {
        if (stdin_ >= 0 && !text.empty())
            (void)!::write(stdin_, text.data(), text.size());
    }
    void closeInput()
    {
        if (stdin_ >= 0)
            close(stdin_);
        stdin_ = -1;
    }

    /// Closes its input and waits up to `timeoutMs` for the process to end; kills it after that.
    /// Returns the result.
    Result finish(int timeoutMs)
    {
        closeInput();
        Result r;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Its output ends when it exits; the exit status follows within the same time limit.
        r.timedOut = !waitForOutputEnd(end) || reapBy(end) < 0;
        r.exitCode = r.timedOut ? stop(SIGKILL, 2000) : status_;
        stopReading(2000);
        r.out = out();
        r.err = err();
        return r;
    }

    /// Sends `sig` to the process group, waits up to `timeoutMs` and returns the status
    /// (killing it for good if it is still there).
    int stop(int sig, int timeoutMs)
    {
        if (pid_ <= 0 || finished_)
            return status_;
        kill(-pid_, sig);
        auto now = std::chrono::steady_clock::now();
        int status = reapBy(now + std::chrono::milliseconds(timeoutMs));
        if (status < 0)
        {
            kill(-pid_, SIGKILL);
            status = reapBy(std::chrono::steady_clock::now() + std::chrono::seconds(5));
        }
        return status;
    }

    /// What the process has written so far.
    std::string out() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return out_;
    }
    std::string err() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return err_;
    }

private:
    using Clock = std::chrono::steady_clock;

    /// Puts "NAME=value" into `env`, in place of an earlier value of NAME.
    static void setVariable(std::vector<std::string>& env, const std::string& assignment)
    {
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        for (std::string& e : env)
            if (e.compare(0, name.size(), name) == 0)
            {
                e = assignment;
                return;
            }
        env.push_back(assignment);
    }

    /// The reading thread: appends what arrives until both pipes are closed at the other end or
    /// the Process is done with it.
    void readOutput(int outFd, int errFd)
    {
        int fds[2] = {outFd, errFd};
        while (!stopReading_ && (fds[0] >= 0 || fds[1] >= 0))
        {
            pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            if (poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i)
            {
                if (fds[i] < 0 || p[i].revents == 0)
                    continue;
                char buffer[4096];
                ssize_t n = read(fds[i], buffer, sizeof buffer);
                if (n > 0)
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    (i == 0 ? out_ : err_).append(buffer, size_t(n));
                }
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                {
                    close(fds[i]);
                    fds[i] = -1;
                }
            }
        }
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        outputEnded_ = true;
        outputEndedSignal_.notify_all();
    }

    bool waitForOutputEnd(Clock::time_point end)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return outputEndedSignal_.wait_until(lock, end, [this] { return outputEnded_; });
    }

    /// Lets the reading thread take what is left (up to `graceMs`, for output that a process
    /// which has just ended left in the pipes) and ends it.
    void stopReading(int graceMs)
    {
        if (!reader_.joinable())
            return;
        waitForOutputEnd(Clock::now() + std::chrono::milliseconds(graceMs));
        stopReading_ = true;
        reader_.join();
    }

    /// Waits until `end` for the process to end; its status, or -1.
    int reapBy(Clock::time_point end)
    {
        while (true)
        {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_)
            {
                finished_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            if ((r < 0 && errno != EINTR) || Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    pid_t pid_ = -1;
    bool finished_ = false;
    int status_ = -1;
    int stdin_ = -1;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex mutex_;
    std::condition_variable outputEndedSignal_;
    bool outputEnded_ = false;
    std::string out_, err_;
};

/// Runs a tool to its end (at most `timeoutMs`) with `input` on stdin.
inline Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  const std::string& input = "", int timeoutMs = 60000)
{
    Process p(argv, env);
    if (!p.started())
        return {};
    p.write(input);
    return p.finish(timeoutMs);
}

/// Waits (at most `timeoutMs`) until JACK server `server` is up: a client can list its ports.
inline bool jackServerReady(const std::string& server, const std::vector<std::string>& env,
                            int timeoutMs = 60000)
{
    return tessix::test::waitUntil(
        [&]
        {
            const Result lsp = run({"jack_lsp", "-s", server}, env, "", 10000);
            return lsp.exitCode == 0 && lsp.out.find("system:playback_1") != std::string::npos;
        },
        timeoutMs, 100);
}

/// Whether a port of JACK client `client` on `server` carries a latency other than zero. jalv
/// gives its ports the latency that the plug-in reports, which it reads after the plug-in's
/// first run.
inline bool portsCarryLatency(const std::string& server, const std::string& client,
                              const std::vector<std::string>& env)
{
    const Result lsp = run({"jack_lsp", "-s", server, "-l", client + ":"}, env, "", 10000);
    if (lsp.exitCode != 0)
        return false;
    // jack_lsp -l: a line per port, then a tab-indented line with its latency range.
    bool clientPort = false;
    const std::string key = "latency = [ ";
    size_t start = 0;
    while (start < lsp.out.size())
    {
        size_t end = lsp.out.find('\n', start);
        if (end == std::string::npos)
            end = lsp.out.size();
        const std::string line = lsp.out.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '\t')
            clientPort = line.rfind(client + ":", 0) == 0;
        else if (const size_t at = line.find(key); clientPort && at != std::string::npos)
            if (std::atol(line.c_str() + at + key.size()) > 0)
                return true;
    }
    return false;
}

} // namespace lv2tools
