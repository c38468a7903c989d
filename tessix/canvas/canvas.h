#pragma once
/// `Canvas`: an immediate-mode 2-D vector drawing context over an `RGBA` image. A transform
/// stack maps path coordinates to pixels; paths of lines, cubic Beziers, arcs and rectangles
/// go through the `Rasterizer` and are filled by the blitter of the current fill style (a
/// solid colour or a pooled gradient). Once its pools and buffers have grown, drawing a frame
/// allocates nothing.

#include <cstdint>

#include "tessix/canvas/colorblit.h"
#include "tessix/canvas/ellipticalblit.h"
#include "tessix/canvas/gradient.h"
#include "tessix/canvas/linearblit.h"
#include "tessix/canvas/rasterizer.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"

namespace tessix {

/// The affine map (x, y) -> (a x + b y + c, d x + e y + f).
struct Transform2D
{
    float a = 1.0f, b = 0.0f, c = 0.0f;
    float d = 0.0f, e = 1.0f, f = 0.0f;
};

/// A gradient handed out by a canvas: its kind, its geometry in pixels and its stops.
/// Created and owned by the canvas's pool. [ui-thread]
class CanvasGradient
{
public:
    static constexpr int32_t kLinear = 0;
    static constexpr int32_t kElliptical = 2;

    CanvasGradient() noexcept;
    CanvasGradient(const CanvasGradient&) = delete;
    CanvasGradient& operator=(const CanvasGradient&) = delete;
    virtual ~CanvasGradient();

    /// Adds a stop at `offset` (limited to 0..1). [ui-thread, allocates when growing]
    virtual void addColorStop(float offset, RGBA color) noexcept;

    int32_t type = kLinear;     ///< kLinear or kElliptical
    float x0, y0;               ///< start (linear) or centre (elliptical), pixels
    float x1, y1;               ///< end (linear) or first axis point (elliptical), pixels
    float r2;                   ///< length of the second semi-axis (elliptical), pixels
    Gradient* gradient;         ///< owned
};

/// The drawing context. One thread at a time; different canvases draw in parallel.
/// [ui-thread]
class Canvas
{
public:
    using State = Transform2D;

    Canvas() noexcept { stateStack_.pushBack(State{}); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    /// Destroys the pooled gradients, the stacks and the rasterizer.
    ~Canvas();

    /// Targets `image`: fill style opaque black, one identity transform, gradient pool
    /// rewound (its gradients are kept for reuse).
    void initialize(const ImageRef<RGBA>& image) noexcept;

    /// Fills with a solid colour.
    void fillStyle(RGBA color) noexcept;
    /// Fills with a gradient of this canvas. A gradient of another type fills nothing.
    void fillStyle(CanvasGradient* gradient) noexcept;

    /// Pushes a copy of the current transform. [allocates when growing]
    void save() noexcept;
    /// Pops it; the last transform is never popped.
    void restore() noexcept;
    void translate(float tx, float ty) noexcept;
    /// Uniform scale of the current transform.
    void scale(float s) noexcept;
    const Transform2D& currentTransform() const noexcept
    {
        return stateStack_[stateStack_.length() - 1];
    }

    /// Starts an empty path clipped to the image. [allocates when the image grew]
    void beginPath() noexcept;
    void moveTo(float x, float y) noexcept;
    void lineTo(float x, float y) noexcept;
    void bezierCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) noexcept;
    /// Adds a line back to the subpath's start unless the path is already there.
    void closePath() noexcept;
    /// Closes the path and paints it with the current fill style, which empties it.
    void fill() noexcept;
    /// A closed rectangle subpath.
    void rect(float x, float y, float width, float height) noexcept;
    /// A line from the current point to the arc's start, then the arc around (x, y) from
    /// `startAngle` to `endAngle` (radians, y down) as cubic segments of at most 90 degrees.
    void arc(float x, float y, float radius, float startAngle, float endAngle,
             bool anticlockwise = false) noexcept;
    /// Fills `box` (through the current transform); discards any path in progress.
    void fillRect(const box2i& box) noexcept;

    /// A pooled gradient of type elliptical centred on (cx, cy), with one semi-axis to
    /// (ax, ay) and the other perpendicular to it of length r2. Valid until the canvas dies;
    /// reused (reset) by the same call in a later draw.
    CanvasGradient* createEllipticalGradient(float cx, float cy, float ax, float ay,
                                             float r2) noexcept;
    /// The pooled gradient at the pool index with its stops emptied, or a new one.
    CanvasGradient* newOrReuseGradient() noexcept;

    /// The sweep `arc` draws from `startAngle` to `endAngle`: clockwise in (0, 2 pi] (exactly
    /// 2 pi for a sweep of 2 pi or more), anticlockwise in [-2 pi, 0). [any-thread]
    static float arcSweep(float startAngle, float endAngle, bool anticlockwise) noexcept;
    /// Number of cubic segments of at most 90 degrees for a sweep. [any-thread]
    static int32_t arcSegmentCount(float sweep) noexcept;

    Rasterizer& rasterizer() noexcept { return rasterizer_; }

private:
    void transform(float x, float y, float& tx, float& ty) const noexcept;

    ImageRef<RGBA> image_;
    Rasterizer rasterizer_;
    Blitter blitter_;
    ColorBlit colorBlit_;
    LinearBlit linearBlit_;
    EllipticalBlit ellipticalBlit_;
    int32_t gradientPoolIndex_ = 0;
    Vec<CanvasGradient*> gradientPool_;
    Vec<State> stateStack_;
    float subpathStartX_ = 0.0f;    ///< float form of the subpath start
    float subpathStartY_ = 0.0f;
};

} // namespace tessix
