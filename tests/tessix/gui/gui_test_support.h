#pragma once
// A stand-in for the editor's host object: it owns a UI context and a root element, and
// answers the context's questions about sizes, client and window from plain fields.

#include <cstdlib>

#include "tessix/core/heap.h"
#include "tessix/gui/context.h"
#include "tessix/gui/element.h"
#include "tessix/gui/sizeconstraints.h"

namespace guitest
{

/// The editor's size rule: 666 x 638 at ratios 0.75 to 2.0.
inline tessix::SizeConstraints editorConstraints()
{
    static const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    return tessix::makeSizeConstraintsDiscrete(666, 638, ratios, 6);
}

/// Owns the context and the root element (of type Root, built from (context, flags)).
template <class Root = tessix::UIElement> class StubRoot final : public tessix::IUIContextRoot
{
public:
    explicit StubRoot(uint32_t rootFlags = tessix::UIElement::drawsPBRFlag,
                      tessix::SizeConstraints c = editorConstraints())
        : constraints(c)
        , userWidth(c.defaultWidth)
        , userHeight(c.defaultHeight)
        , windowWidth(c.defaultWidth)
        , windowHeight(c.defaultHeight)
        , context(this)
    {
        root = tessix::mallocNew<Root>(&context, rootFlags);
    }
    ~StubRoot() override { tessix::destroyFree(root); }

    tessix::UIElement* getRootElement() override { return root; }
    const tessix::SizeConstraints& getSizeConstraints() override { return constraints; }
    void getUserAreaSize(int* w, int* h) override
    {
        *w = userWidth;
        *h = userHeight;
    }
    void getWindowSize(int* w, int* h) override
    {
        *w = windowWidth;
        *h = windowHeight;
    }
    tessix::IClient* getClient() override { return client; }
    tessix::IWindow* getWindow() override { return window; }

    tessix::SizeConstraints constraints;
    int userWidth, userHeight, windowWidth, windowHeight;
    tessix::IClient* client = nullptr;
    tessix::IWindow* window = nullptr;
    tessix::UIContext context;
    Root* root = nullptr;
};

} // namespace guitest
