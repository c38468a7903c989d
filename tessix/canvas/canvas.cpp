/*
 * Keeps a stack of affine transforms whose top maps every path point to pixels before it reaches
 * the rasterizer, and a blitter that each fillStyle call points at the colour, linear or
 * elliptical blit data. The fill and fillRect methods hand that blitter to the rasterizer. The
 * canvas owns a pool of gradients that initialize rewinds without freeing. Call initialize before
 * anything else so the blit data has a target, and call beginPath before building each path so the
 * rasterizer is set to the image's size.
 */
#include "tessix/canvas/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessix/core/heap.h"
#include "tessix/core/math.h"

namespace tessix {

CanvasGradient::CanvasGradient() noexcept
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Geometry stays NaN until a create call fills it in.
    x0 = y0 = x1 = y1 = r2 = nan;
    gradient = mallocNew<Gradient>();
}

CanvasGradient::~CanvasGradient()
{
    destroyFree(gradient);
}

void CanvasGradient::addColorStop(float offset, RGBA color) noexcept
{
    gradient->addStop(offset, color.toPacked());
}

Canvas::~Canvas()
{
    for (CanvasGradient* g : gradientPool_)
        destroyFree(g);
}

void Canvas::initialize(const ImageRef<RGBA>& image) noexcept
{
    image_ = image;
    // The colour blit is set after image_ is assigned, so it targets the new image.
    fillStyle(rgba(0, 0, 0, 255));
    stateStack_.clear();
    stateStack_.pushBack(State{});
    gradientPoolIndex_ = 0;
}

void Canvas::fillStyle(RGBA color) noexcept
{
    colorBlit_.set(image_, color.toPacked());
    blitter_.userData = &colorBlit_;
    blitter_.doBlit = doBlit_ColorBlit;
}

void Canvas::fillStyle(CanvasGradient* g) noexcept
{
    constexpr float kN = float(Gradient::kLutLength);
    if (g == nullptr || (g->type != CanvasGradient::kLinear &&
                         g->type != CanvasGradient::kElliptical))
    {
        // Not a gradient of ours: paths are still consumed but nothing is painted.
        blitter_.userData = nullptr;
        blitter_.doBlit = nullptr;
        return;
    }
    float hx = g->x1 - g->x0;
    float hy = g->y1 - g->y0;
    float h2 = hx * hx + hy * hy;
    if (g->type == CanvasGradient::kLinear)
    {
        // The 0.1 floor keeps a gradient whose start equals its end from dividing by zero. For
        // start (0,0) and end (10,0), h2 is 100 and xStep is kN/10, so the lookup position reaches
        // kN ten pixels along the axis.
        float l = std::max(h2, 0.1f);
        LinearBlit& b = linearBlit_;
        b.pixels = image_.pixels;
        b.pitch = image_.pitch;
        b.height = std::max(image_.h, 0);
        b.width = std::max(image_.w, 0);
        b.gradient = g->gradient;
        b.x0 = g->x0;
        b.y0 = g->y0;
        b.xStep = hx * kN / l;
        b.yStep = hy * kN / l;
        blitter_.userData = &linearBlit_;
        blitter_.doBlit = doBlit_LinearBlit;
        return;
    }
    float o = std::max(h2, 1.0f);
    // This is the first axis length times r2, so each v step below works out to kN / r2 per pixel
    // across the axis. For axis (10,0) and r2 5, gLength is 50 and vStepY is -kN/5.
    float gLength = std::sqrt(o) * g->r2;
    EllipticalBlit& b = ellipticalBlit_;
    b.pixels = image_.pixels;
    b.pitch = image_.pitch;
    b.height = std::max(image_.h, 0);
    b.width = std::max(image_.w, 0);
    b.gradient = g->gradient;
    b.x0 = g->x0;
    b.y0 = g->y0;
    b.uStepX = hx * kN / o;
    b.uStepY = hy * kN / o;
    // A flat ellipse (second axis 0) would divide by zero: it depends on u alone instead.
    bool flat = !(gLength > 0.0f) || !std::isfinite(gLength);
    b.vStepX = flat ? 0.0f : hy * kN / gLength;
    b.vStepY = flat ? 0.0f : -hx * kN / gLength;
    blitter_.userData = &ellipticalBlit_;
    blitter_.doBlit = doBlit_EllipticalBlit;
}

void Canvas::save() noexcept
{
    // The top is copied out before pushBack, since growing the vector could move the element that
    // a reference would point to.
    State copy = stateStack_.back();
    stateStack_.pushBack(copy);
}

void Canvas::restore() noexcept
{
    if (stateStack_.length() > 1)
        stateStack_.popBack();
}

void Canvas::translate(float tx, float ty) noexcept
{
    State& s = stateStack_.back();
    // The offset goes through the current linear part, so it is in current units. After scale(2),
    // translate(3, 0) adds 6 to c.
    s.c += s.a * tx + s.b * ty;
    s.f += s.d * tx + s.e * ty;
}

void Canvas::scale(float factor) noexcept
{
    State& s = stateStack_.back();
    s.a *= factor;
    s.b *= factor;
    s.d *= factor;
    s.e *= factor;
}

void Canvas::transform(float x, float y, float& tx, float& ty) const noexcept
{
    const State& s = stateStack_[stateStack_.length() - 1];
    tx = s.a * x + s.b * y + s.c;
    ty = s.d * x + s.e * y + s.f;
}

void Canvas::beginPath() noexcept
{
    // The rasterizer is reset to the full image, so no earlier path survives.
    rasterizer_.initialise(0, 0, image_.w, image_.h);
    subpathStartX_ = subpathStartY_ = 0.0f;
}

void Canvas::moveTo(float x, float y) noexcept
{
    // The previous subpath is closed before a new one starts.
    closePath();
    float tx, ty;
    transform(x, y, tx, ty);
    rasterizer_.moveTo(toFixed248(tx), toFixed248(ty), tx, ty);
    subpathStartX_ = tx;
    subpathStartY_ = ty;
}

void Canvas::lineTo(float x, float y) noexcept
{
    float tx, ty;
    transform(x, y, tx, ty);
    rasterizer_.intLineTo(toFixed248(tx), toFixed248(ty));
    rasterizer_.lastFloatX = tx;
    rasterizer_.lastFloatY = ty;
}

void Canvas::bezierCurveTo(float x1, float y1, float x2, float y2, float x3,
                           float y3) noexcept
{
    float t1x, t1y, t2x, t2y, t3x, t3y;
    transform(x1, y1, t1x, t1y);
    transform(x2, y2, t2x, t2y);
    transform(x3, y3, t3x, t3y);
    // Transforming only the control points is exact, because an affine map of a Bezier curve is
    // the Bezier curve of the mapped points.
    rasterizer_.cubicTo(t1x, t1y, t2x, t2y, t3x, t3y);
}

void Canvas::closePath() noexcept
{
    Rasterizer& r = rasterizer_;
    // This compares the rasterizer's fixed-point positions, not the float ones.
    if (r.currentX != r.startX || r.currentY != r.startY)
        r.intLineTo(r.startX, r.startY);
    // A curve that follows starts where the path now is.
    r.lastFloatX = subpathStartX_;
    r.lastFloatY = subpathStartY_;
}

void Canvas::fill() noexcept
{
    closePath();
    rasterizer_.rasterize(blitter_);
}

void Canvas::rect(float x, float y, float width, float height) noexcept
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    // The rectangle ends on its start, so a following closePath adds no edge.
    lineTo(x, y);
}

void Canvas::fillRect(const box2i& box) noexcept
{
    beginPath();
    rect(float(box.min.x), float(box.min.y), float(box.width()), float(box.height()));
    closePath();
    rasterizer_.rasterize(blitter_);
}

float Canvas::arcSweep(float startAngle, float endAngle, bool anticlockwise) noexcept
{
    float sweep = endAngle - startAngle;
    if (!anticlockwise)
    {
        // Without this cap, a full circle would wrap to a sweep of 0 and draw nothing.
        if (sweep >= kTwoPiF)
            return kTwoPiF;
        sweep = normalizePhase(sweep);
        // A negative result is moved up by 2 pi so that a clockwise sweep is positive.
        if (sweep < 0.0f)
            sweep += kTwoPiF;
        return sweep;
    }
    if (sweep <= -kTwoPiF)
        return -kTwoPiF;
    sweep = normalizePhase(sweep);
    if (sweep > 0.0f)
        sweep -= kTwoPiF;
    return sweep;
}

int32_t Canvas::arcSegmentCount(float sweep) noexcept
{
    // The 0.01 margin stops a sweep of exactly 90 degrees from gaining a second segment. A sweep
    // of pi/2 gives 1 segment, pi gives 2 and 2 pi gives 4.
    float quarters = std::ceil((std::fabs(sweep) - 0.01f) / (kPiF / 2.0f));
    // A sweep is at most 2 pi, so at most 4 segments; NaN gives 1.
    if (!(quarters >= 1.0f))
        return 1;
    return int32_t(std::min(quarters, 4.0f));
}

void Canvas::arc(float x, float y, float r, float a0, float a1, bool anticlockwise) noexcept
{
    float sweep = arcSweep(a0, a1, anticlockwise);

    float sx, sy;
    transform(x + r * std::cos(a0), y + r * std::sin(a0), sx, sy);
    // This joins the current point to the arc's start before any curve is added.
    rasterizer_.intLineTo(toFixed248(sx), toFixed248(sy));
    rasterizer_.lastFloatX = sx;
    rasterizer_.lastFloatY = sy;

    // A radius below 1e-4, or a NaN radius, draws only that line.
    if (!(r >= 1e-4f))
        return;
    if (a0 + sweep == a0)
        return;
    // The sweep is recomputed as the difference that float arithmetic can represent, so the last
    // segment ends on a0 + sweep as it is computed.
    sweep = (a0 + sweep) - a0;
    if (sweep == 0.0f)
        return;

    int32_t n = arcSegmentCount(sweep);
    float step = sweep / float(n);
    // This is the usual handle length for approximating a circular arc with a cubic: about 0.5523
    // r for a 90-degree step.
    float k = (4.0f / 3.0f) * std::tan(step / 4.0f) * r;
    float cosStep = std::cos(step);
    float sinStep = std::sin(step);
    float cosT = std::cos(a0);
    float sinT = std::sin(a0);
    for (int32_t i = 0; i < n; ++i)
    {
        // The next angle's cosine and sine come from the angle-addition rule, not from new cos and
        // sin calls.
        float cosNext = cosT * cosStep - sinT * sinStep;
        float sinNext = sinT * cosStep + cosT * sinStep;
        float c1x, c1y, c2x, c2y, ex, ey;
        // The first handle runs along the tangent at the segment start, and the second runs back
        // along the tangent at its end.
        transform(x + r * cosT - k * sinT, y + r * sinT + k * cosT, c1x, c1y);
        transform(x + r * cosNext + k * sinNext, y + r * sinNext - k * cosNext, c2x, c2y);
        transform(x + r * cosNext, y + r * sinNext, ex, ey);
        rasterizer_.cubicTo(c1x, c1y, c2x, c2y, ex, ey);
        cosT = cosNext;
        sinT = sinNext;
    }
}

CanvasGradient* Canvas::newOrReuseGradient() noexcept
{
    CanvasGradient* g;
    if (size_t(gradientPoolIndex_) < gradientPool_.length())
    {
        // A reused gradient loses only its stops; the create call overwrites its type and
        // geometry.
        g = gradientPool_[size_t(gradientPoolIndex_)];
        g->gradient->reset();
    }
    else
    {
        // The pool owns the new gradient, and ~Canvas frees it.
        g = mallocNew<CanvasGradient>();
        gradientPool_.pushBack(g);
    }
    ++gradientPoolIndex_;
    return g;
}

CanvasGradient* Canvas::createEllipticalGradient(float cx, float cy, float ax, float ay,
                                                 float r2) noexcept
{
    float dx = ax - cx;
    float dy = ay - cy;
    float length = std::sqrt(dx * dx + dy * dy);
    // A zero first axis gives no direction for the second one: it collapses to the centre.
    float qx = cx;
    float qy = cy;
    if (length > 0.0f && std::isfinite(length))
    {
        // This point lies r2 from the centre, perpendicular to the first axis, in path units. Its
        // transformed distance becomes r2 in pixels, so after scale(2) an r2 of 3 becomes 6.
        qx = cx - dy / length * r2;
        qy = cy + dx / length * r2;
    }
    CanvasGradient* g = newOrReuseGradient();
    g->type = CanvasGradient::kElliptical;
    transform(cx, cy, g->x0, g->y0);
    transform(ax, ay, g->x1, g->y1);
    float tqx, tqy;
    transform(qx, qy, tqx, tqy);
    float ex = g->x0 - tqx;
    float ey = g->y0 - tqy;
    g->r2 = std::sqrt(ex * ex + ey * ey);
    return g;
}

} // namespace tessix
