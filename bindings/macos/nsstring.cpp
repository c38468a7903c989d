/*
 * Builds NSString objects from UTF-16 code units by sending stringWithCharacters:length: through
 * the Objective-C runtime's message sender, looking up the class and selector on each call. The
 * three-argument overload decides whether the caller's text goes straight to the runtime or is
 * first copied with a zero after it. The zero-terminated overload measures its text and then calls
 * the three-argument one.
 */
#include "bindings/macos/nsstring.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bindings/macos/cocoa.h"

namespace tessix::macos {

namespace {

// Sends stringWithCharacters:length: to the NSString class; the runtime exports the sender
// variadic, so it is called through the message's exact signature.
id sendStringWithCharacters(const unichar* chars, size_t length) noexcept
{
    // Gives null instead of calling through runtime entry points that are not loaded.
    if (objc_getClass == nullptr || sel_registerName == nullptr || objc_msgSend == nullptr)
        return nullptr;
    Class stringClass = objc_getClass("NSString");
    SEL message = sel_registerName("stringWithCharacters:length:");
    if (stringClass == nullptr || message == nullptr)
        return nullptr;
    // The sender is cast to the message's own argument types so that the length travels as an
    // NSUInteger.
    auto send = reinterpret_cast<id (*)(Class, SEL, const unichar*, NSUInteger)>(objc_msgSend);
    return send(stringClass, message, chars, static_cast<NSUInteger>(length));
}

} // namespace

id NSString::stringWith(const unichar* chars, size_t length, size_t readableLength) noexcept
{
    static const unichar kEmpty[1] = {0};
    if (length == 0)
        return sendStringWithCharacters(kEmpty, 0);
    if (chars == nullptr || readableLength < length)
        return nullptr;

    // The unit after the text is looked at only where the caller's storage holds it.
    const unichar* end = chars + length;
    bool endOnWordBoundary = reinterpret_cast<uintptr_t>(end) % 4 == 0;
    // Checking readableLength first means *end is read only when it lies inside the caller's
    // storage.
    bool terminated = readableLength > length && *end == 0;
    if (!endOnWordBoundary && terminated)
        return sendStringWithCharacters(chars, length);

    // Guards (length + 1) * sizeof(unichar) against overflow; with 2-byte units and a 64-bit
    // size_t, the largest accepted length is SIZE_MAX / 2 - 1.
    if (length > (SIZE_MAX / sizeof(unichar)) - 1)
        return nullptr;
    auto* copy = static_cast<unichar*>(malloc((length + 1) * sizeof(unichar)));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, chars, length * sizeof(unichar));
    copy[length] = 0;
    id result = sendStringWithCharacters(copy, length);
    free(copy);
    return result;
}

id NSString::stringWith(const unichar* zeroTerminated) noexcept
{
    if (zeroTerminated == nullptr)
        return nullptr;
    size_t length = 0;
    while (zeroTerminated[length] != 0)
        ++length;
    // The terminator counts as readable, so for text starting at address 4096 with length 3, the
    // end is at 4102, which is not a multiple of 4, and the text is sent without a copy.
    return stringWith(zeroTerminated, length, length + 1);
}

} // namespace tessix::macos
