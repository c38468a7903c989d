#pragma once
// Runs the real LV2 tools (and JACK) from the deliverable tests: child processes with their
// own environment, optional text on stdin, captured output and a bounded run time. Also the
// settings every test shares: where the bundle is and how a sanitized library gets loaded into
// a tool that is not sanitized itself.

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
class Process
{
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0)
        {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            setpgid(0, 0);
            for (const std::string& e : env)
                putenv(strdup(e.c_str()));
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_); // as the child does: whichever runs first wins the race
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
        signal(SIGPIPE, SIG_IGN);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        if (pid_ > 0 && !finished_)
            stop(SIGKILL, 2000);
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0)
                close(fd);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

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

    /// Waits up to `timeoutMs` for the process to end; kills it after that. Returns the result.
    Result finish(int timeoutMs)
    {
        closeInput();
        Result r;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pump(50))
            if (std::chrono::steady_clock::now() > end)
            {
                r.timedOut = true;
                break;
            }
        r.exitCode = r.timedOut ? stop(SIGKILL, 2000) : reap(2000);
        if (r.exitCode < 0)
        {
            r.timedOut = true;
            r.exitCode = stop(SIGKILL, 2000);
        }
        while (pump(0))
        {
        }
        r.out = out_;
        r.err = err_;
        return r;
    }

    /// Sends `sig` to the process group, waits up to `timeoutMs` and returns the status
    /// (killing it for good if it is still there).
    int stop(int sig, int timeoutMs)
    {
        if (pid_ <= 0 || finished_)
            return status_;
        kill(-pid_, sig);
        int status = reap(timeoutMs);
        if (status < 0)
        {
            kill(-pid_, SIGKILL);
            status = reap(5000);
        }
        return status;
    }

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    /// Reads what is available within `timeoutMs`; false once both pipes are closed.
    bool pump(int timeoutMs)
    {
        pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
        int open = (stdout_ >= 0) + (stderr_ >= 0);
        if (open == 0)
            return false;
        if (poll(fds, 2, timeoutMs) <= 0)
            return true;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
            {
                (i == 0 ? out_ : err_).append(buffer, size_t(n));
            }
            else
            {
                close(fds[i].fd);
                (i == 0 ? stdout_ : stderr_) = -1;
            }
        }
        return true;
    }

    int reap(int timeoutMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
            if (r < 0 || std::chrono::steady_clock::now() > end)
                return -1;
            pump(20);
        }
    }

    pid_t pid_ = -1;
    bool finished_ = false;
    int status_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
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

} // namespace lv2tools
