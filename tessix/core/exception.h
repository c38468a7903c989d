#pragma once
/// The one error object of the framework, thrown only by the state chunk reader.

namespace tessix {

/// Carries a static message text. Created with `mallocNew`, thrown as a pointer, and freed with
/// `destroyFree` by whoever catches it.
class Exception
{
public:
    explicit Exception(const char* message) noexcept
        : message_(message)
    {
    }
    const char* message() const noexcept { return message_; }

private:
    const char* message_;
};

} // namespace tessix
