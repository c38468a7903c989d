#pragma once
/// `SizeConstraints`: which editor sizes are allowed, and the two ways of snapping a requested
/// size to an allowed one. A plain record, copied by value into the editor's host object and
/// read-only afterwards.
///
/// Ratio arithmetic is single-precision float; "rounded" means 0.5 added and the sum truncated
/// toward zero, so 666 x 0.75 = 499.5 gives 500.

#include <cstdint>

namespace tessix
{

/// The kinds of size rule.
enum class SizeConstraintsKind : int32_t
{
    scaleRange = 0,       ///< any scale between `minScale` and `maxScale`
    discreteRatios = 1,   ///< one of `ratios`, the same on both axes
    freeSize = 2,         ///< any size between the width and height bounds
    discreteRatiosXY = 3, ///< one of `ratios` horizontally and one of `ratiosY` vertically
};

/// Allowed editor sizes. Build one with the `make...` functions. A rule is usable when its
/// default size is positive and, for the ratio kinds, each list it uses holds at least one
/// entry (`isValid`); the snapping operations leave the size unchanged for a rule that is not.
/// [any-thread, read-only after construction]
struct SizeConstraints
{
    static constexpr int32_t kMaxRatios = 12;

    SizeConstraintsKind type = SizeConstraintsKind::freeSize;
    int32_t defaultWidth = 0;  ///< pixels at scale 1
    int32_t defaultHeight = 0; ///< pixels at scale 1
    int32_t numRatios = 0;     ///< valid entries of `ratios`
    float ratios[kMaxRatios] = {};
    int32_t numRatiosY = 0; ///< valid entries of `ratiosY`
    float ratiosY[kMaxRatios] = {};
    float minScale = 1.0f;
    float maxScale = 1.0f;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;

    /// Replaces (width, height) by the nearest allowed size: kind 0 the mean scale of both
    /// axes clamped to the range; kind 1 the ratio nearest to that mean (earliest on a tie);
    /// kind 2 each axis clamped to its bounds (lower bound first); kind 3 the nearest ratio of
    /// each axis on its own. Unchanged when the rule is not valid. [any-thread]
    void getNearestValidSize(int* width, int* height) const noexcept;

    /// Replaces (width, height) by the largest allowed size that fits into it: kind 0 the
    /// smaller axis scale clamped to the range (the lower bound may give a larger size);
    /// kind 1 the fitting ratio with the least leftover width plus height (earliest on a tie),
    /// or the first ratio when none fits; kind 2 as `getNearestValidSize`; kind 3 on each axis
    /// the largest ratio not above (size + 0.5) / default (earliest on a tie), or the first.
    /// Unchanged when the rule is not valid. [any-thread]
    void getMaxSmallerValidSize(int* width, int* height) const noexcept;

    /// True when more than one size is allowed: kinds 0 and 2 always; kind 1 with more than one
    /// ratio; kind 3 with at least two ratios on each axis. [any-thread]
    bool isResizable() const noexcept;

    /// True when the snapping operations can work with this rule (see the type comment).
    bool isValid() const noexcept;

    /// The default size times `ratio`, rounded per axis.
    int32_t scaledWidth(float ratio) const noexcept;
    int32_t scaledHeight(float ratio) const noexcept;
};

/// Kind 1 with the given ratios (at most `kMaxRatios` are kept). [any-thread]
SizeConstraints makeSizeConstraintsDiscrete(int32_t defaultWidth, int32_t defaultHeight,
                                            const float* ratios, int32_t count) noexcept;

/// Kind 3 with the given horizontal and vertical ratios (at most `kMaxRatios` each).
SizeConstraints makeSizeConstraintsDiscreteXY(int32_t defaultWidth, int32_t defaultHeight,
                                              const float* ratiosX, int32_t countX,
                                              const float* ratiosY, int32_t countY) noexcept;

/// Kind 0 between `minScale` and `maxScale`. [any-thread]
SizeConstraints makeSizeConstraintsScaleRange(int32_t defaultWidth, int32_t defaultHeight,
                                              float minScale, float maxScale) noexcept;

/// Kind 2 between (minWidth, minHeight) and (maxWidth, maxHeight). [any-thread]
SizeConstraints makeSizeConstraintsFree(int32_t defaultWidth, int32_t defaultHeight,
                                        int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                        int32_t maxHeight) noexcept;

} // namespace tessix
