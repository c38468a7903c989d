#pragma once
// GoogleTest customisation for the mingw-w64 cross builds, found before GoogleTest's own empty
// one. The win32 thread model has no std::mutex or std::condition_variable, which GoogleTest's
// built-in Notification needs; its Windows locks and thread-local storage need neither. This
// Notification (used only by GoogleTest's own threading helpers) spins on an atomic flag.

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification
{
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }

    void WaitForNotification()
    {
        while (!notified_.load(std::memory_order_acquire))
        {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

} // namespace internal
} // namespace testing
