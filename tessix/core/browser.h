#pragma once
/// Opening a web page with the desktop's default handler (the logo and the link labels of the
/// editor). Linux runs "xdg-open" with the address as its one argument, never through a shell;
/// Windows uses the shell's "open" verb.

#include <cstddef>

namespace tessix {

/// Longest address `openInBrowser` accepts, in bytes.
constexpr size_t kMaxBrowserAddressLength = 4096;

/// True when `length` bytes at `url` form an address that may be handed to the opener: 1 to
/// `kMaxBrowserAddressLength` bytes, no control character (codes below 32, 127; so no 0 byte
/// either), and not starting with '-' (the opener would take it for one of its options).
/// Reads exactly `length` bytes. [any-thread]
inline bool isOpenableBrowserAddress(const char* url, size_t length) noexcept
{
    if (url == nullptr || length == 0 || length > kMaxBrowserAddressLength || url[0] == '-')
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        auto c = static_cast<unsigned char>(url[i]);
        if (c < 32 || c == 127)
            return false;
    }
    return true;
}

/// Opens the address given as `length` bytes at `url` (not necessarily terminated; nothing past
/// them is read) with the desktop's default handler, without waiting for it. An address that
/// `isOpenableBrowserAddress` refuses is not opened. Returns true when the opener was started;
/// what it then does (a missing browser, a refused address) is not reported. Callers may ignore
/// the result. [ui-thread, allocates]
bool openInBrowser(size_t length, const char* url) noexcept;

} // namespace tessix
