/*
 * UIContext answers the elements' questions mostly by forwarding to the IUIContextRoot host
 * object. Sizes and constraints come from the root, resize requests go first to the client and
 * then to the native window, and identifier lookups start at the root element. The context itself
 * keeps 16 user pointer slots, the shared image resizer, the routing pointers and the two dirty
 * lists. Both scales are fixed at 1, so logical and physical sizes are the same window size.
 */
#include "tessix/gui/context.h"

#include <cmath>
#include <cstring>

#include "tessix/client/graphics.h"
#include "tessix/gui/element.h"
#include "tessix/window/window.h"

namespace tessix
{

namespace
{

// Adds 0.5 and truncates toward zero, saturating to the int range.
int roundedInt(float v) noexcept
{
    // Example: 2.4 becomes 2.9 and truncates to 2; -2.4 becomes -1.9 and truncates to -1.
    const float r = v + 0.5f;
    // NaN maps to 0 instead of reaching an undefined float-to-int conversion.
    if (std::isnan(r))
        return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so every value from it upward
    // saturates.
    if (r >= 2147483520.0f)
        return INT32_MAX;
    // -2^31 is exactly representable, so values at or below it saturate to INT32_MIN.
    if (r <= -2147483648.0f)
        return INT32_MIN;
    return int(r);
}

} // namespace

UIContext::UIContext(IUIContextRoot* rootObject) noexcept
    : root(rootObject)
{
}

float UIContext::getUIScale()
{
    return 1.0f;
}

float UIContext::getUserScale()
{
    return 1.0f;
}

void UIContext::getDefaultUISizeInPixels(int* width, int* height)
{
    const SizeConstraints& c = root->getSizeConstraints();
    *width = c.defaultWidth;
    *height = c.defaultHeight;
}

int UIContext::getDefaultUIWidth()
{
    return root->getSizeConstraints().defaultWidth;
}

int UIContext::getDefaultUIHeight()
{
    return root->getSizeConstraints().defaultHeight;
}

void UIContext::getUISizeInPixelsUser(int* width, int* height)
{
    root->getUserAreaSize(width, height);
}

void UIContext::getUISizeInPixelsLogical(int* width, int* height)
{
    root->getWindowSize(width, height);
}

void UIContext::getUISizeInPixelsPhysical(int* width, int* height)
{
    // Physical equals logical because the UI scale is 1.
    root->getWindowSize(width, height);
}

bool UIContext::requestUIResize(int width, int height)
{
    int currentWidth = 0;
    int currentHeight = 0;
    root->getWindowSize(&currentWidth, &currentHeight);
    // If the size already matches, no request is sent.
    if (width == currentWidth && height == currentHeight)
        return true;
    // A VST3 host that accepts resizes the window itself; other hosts only take note, and the
    // window then resizes itself.
    if (IClient* client = root->getClient())
        if (client->requestResize(width, height) && client->getPluginFormat() == PluginFormat::vst3)
            return true;
    // Otherwise the window is asked to resize itself; without a window the result is false.
    IWindow* window = root->getWindow();
    return window != nullptr && window->requestResize(width, height, false);
}

void UIContext::getUINearestValidSize(int* width, int* height)
{
    // Both values pass through the saturating rounding before and after the constraints adjust
    // them in place.
    int w = roundedInt(float(*width));
    int h = roundedInt(float(*height));
    root->getSizeConstraints().getNearestValidSize(&w, &h);
    *width = roundedInt(float(w));
    *height = roundedInt(float(h));
}

bool UIContext::isUIResizable()
{
    return root->getSizeConstraints().isResizable();
}

ImageResizer* UIContext::globalImageResizer()
{
    return &globalResizer;
}

void UIContext::setUserPointer(int index, void* pointer)
{
    // Indices outside 0 to 15 are ignored without an error.
    if (index >= 0 && index < kNumUserPointers)
        userPointers[index] = pointer;
}

void* UIContext::getUserPointer(int index)
{
    if (index >= 0 && index < kNumUserPointers)
        return userPointers[index];
    return nullptr;
}

UIElement* UIContext::getRootElement()
{
    return root->getRootElement();
}

UIElement* UIContext::getElementById(const char* identifier)
{
    // The null check comes before strcmp.
    if (identifier == nullptr)
        return nullptr;
    // "__ROOT__" returns the root whatever identifiers are set.
    if (strcmp(identifier, "__ROOT__") == 0)
        return root->getRootElement();
    // A pre-order search that also checks the root's own identifier.
    return root->getRootElement()->getElementById(identifier);
}

} // namespace tessix
