#pragma once
/// `String`: a growable text buffer on the C heap.

#include <cstring>

#include "tessix/core/vec.h"

namespace tessix {

/// Text as a `Vec` of 8-bit characters. `cstr()` is always zero-terminated; the terminator is
/// not counted in `length()`.
class String
{
public:
    String() noexcept = default;
    explicit String(const char* text) noexcept { append(text); }
    String(const char* text, size_t count) noexcept { append(text, count); }
    String(String&&) noexcept = default;
    String& operator=(String&&) noexcept = default;

    size_t length() const noexcept { return chars_.length(); }
    bool isEmpty() const noexcept { return chars_.isEmpty(); }

    void append(char c) noexcept { chars_.pushBack(c); }
    void append(const char* text, size_t count) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            chars_.pushBack(text[i]);
    }
    void append(const char* text) noexcept { append(text, strlen(text)); }
    void append(const String& other) noexcept { append(other.chars_.ptr(), other.length()); }

    void clear() noexcept { chars_.clear(); }

    /// The text with a terminating zero (written past the end, so it may grow the storage).
    const char* cstr() noexcept
    {
        chars_.pushBack('\0');
        chars_.popBack();
        return chars_.ptr();
    }
    const char* ptr() const noexcept { return chars_.ptr(); }

    bool equals(const char* text) const noexcept
    {
        size_t n = strlen(text);
        return n == length() && (n == 0 || memcmp(ptr(), text, n) == 0);
    }

private:
    Vec<char> chars_;
};

} // namespace tessix
