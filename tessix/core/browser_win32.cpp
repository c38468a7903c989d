// Windows form of the web-page opener: the shell's "open" verb on the address. The address is
// UTF-8 text of a given length, not necessarily terminated: it is converted to UTF-16 from
// exactly those bytes (so nothing past the caller's buffer is read and non-ASCII addresses
// survive whatever the system's code page), and the terminated copy is handed to the shell.

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "tessix/core/browser.h"
#include "tessix/core/heap.h"

namespace tessix {

bool openInBrowser(size_t length, const char* url) noexcept
{
    if (!isOpenableBrowserAddress(url, length))
        return false;

    // The length check above keeps the byte count far below INT_MAX.
    int bytes = static_cast<int>(length);
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, bytes, nullptr, 0);
    if (units <= 0)
        return false; // not UTF-8
    auto* address = static_cast<wchar_t*>(safeMalloc((static_cast<size_t>(units) + 1) *
                                                     sizeof(wchar_t)));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, bytes, address, units);
    address[units] = 0;

    HINSTANCE result = ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
    free(address);
    // By the shell's convention, values above 32 mean the handler was started.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace tessix
