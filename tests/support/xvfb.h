#pragma once
/// An X server of the test program's own: Xvfb started on a free display number, with the
/// screens the test asks for, and stopped at the end. Tests that open windows depend on nothing
/// the machine happens to run.
///
/// `start` points the process's DISPLAY at the new server (windows that open "the display
/// named by the environment" find it) and `stop` puts the old value back. If the test program
/// dies, the server is told to end with it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace tessix::test
{

/// One screen of the server: size in pixels and depth in bits (24 gives a 32-bit true-colour
/// visual, 16 a 5-6-5 one, 8 a pseudo-colour one).
struct XvfbScreen
{
    int width = 1400;
    int height = 1400;
    int depth = 24;
};

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// Starts `Xvfb -displayfd` with these screens (screen i is the i-th entry), waits until it
    /// accepts connections (at most `timeoutMs`) and sets DISPLAY. False, with a reason in
    /// `error`, when Xvfb is missing or does not come up. A running server is stopped first.
    /// The default time-out is a loaded machine's, where a start can take tens of seconds.
    bool start(const std::vector<XvfbScreen>& screens = {XvfbScreen{}},
               std::string* error = nullptr, int timeoutMs = 60000);

    /// Ends the server, waits for it, and restores DISPLAY. Does nothing when not running.
    void stop();

    bool running() const { return pid_ > 0; }
    /// ":N", the display the server answers on.
    const std::string& displayName() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

} // namespace tessix::test
