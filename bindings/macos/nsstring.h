#pragma once
/// Making an NSString from UTF-16 text through the Objective-C runtime's message sender
/// (`CocoaLoader` must have loaded).

#include <cstddef>

#include "bindings/macos/macostypes.h"

namespace tessix::macos {

/// Factory of NSString objects.
struct NSString
{
    /// An autoreleased NSString of `length` UTF-16 code units at `chars`, made by sending
    /// stringWithCharacters:length: to the NSString class. `readableLength` (>= `length`) is
    /// how many code units from `chars` the caller's storage holds; nothing past them is read.
    ///
    /// The characters handed to the runtime are always followed by a zero code unit: text
    /// whose end lies on a 4-byte boundary, or that is not followed by a zero within the
    /// readable storage, is first copied into a temporary zero-terminated buffer, freed
    /// afterwards. Empty text uses a static empty string. Null when `chars` is null with a
    /// non-zero length, `readableLength` < `length`, or the runtime is not loaded.
    /// [main-thread, allocates]
    static id stringWith(const unichar* chars, size_t length, size_t readableLength) noexcept;

    /// The same for `length` code units with nothing readable past them.
    static id stringWith(const unichar* chars, size_t length) noexcept
    {
        return stringWith(chars, length, length);
    }

    /// The same for zero-terminated text (null gives null).
    static id stringWith(const unichar* zeroTerminated) noexcept;
};

} // namespace tessix::macos
