#include "tessix/window/window.h"

namespace tessix
{

uint32_t getCharFromKey(Key key) noexcept
{
    const int32_t k = int32_t(key);
    if (key == Key::space)
        return 32;
    if (k >= int32_t(Key::digit0) && k <= int32_t(Key::digit9))
        return uint32_t('0' + (k - int32_t(Key::digit0)));
    if (k >= int32_t(Key::a) && k <= int32_t(Key::z))
        return uint32_t('a' + (k - int32_t(Key::a)));
    if (k >= int32_t(Key::A) && k <= int32_t(Key::Z))
        return uint32_t('A' + (k - int32_t(Key::A)));
    // The text box erases one character when it receives a tab.
    if (key == Key::backspace)
        return 9;
    if (key == Key::del)
        return 127;
    return 0;
}

} // namespace tessix
