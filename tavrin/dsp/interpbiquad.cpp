#include "tavrin/dsp/interpbiquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrin
{

BiquadCoefficients BiquadCoefficients::highPass(float cutoffHz, float sampleRate) noexcept
{
    if (!std::isfinite(cutoffHz) || !std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        return identity();
    double fc = std::clamp(static_cast<double>(cutoffHz), 1.0, 0.45 * sampleRate);
    double w0 = 2.0 * M_PI * fc / sampleRate;
    double cosW0 = std::cos(w0);
    double alpha = std::sin(w0) / 1.4142135623730951;
    double a0 = 1.0 + alpha;
    auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    BiquadCoefficients c;
    c.b0 = single((1.0 + cosW0) / 2.0 / a0);
    c.b1 = single(-(1.0 + cosW0) / a0);
    c.b2 = c.b0;
    c.a1 = single(-2.0 * cosW0 / a0);
    c.a2 = single((1.0 - alpha) / a0);
    return c;
}

bool BiquadCoefficients::isFinite() const noexcept
{
    return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) &&
           std::isfinite(a2);
}

template <int kGlideStep> void InterpBiquadDelay<kGlideStep>::initialize(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f))
        sampleRate = 44100.0f;
    shift_ = 0;
    while ((1 << shift_) < kGlideStep)
        ++shift_;
    x1_ = x2_ = y1_ = y2_ = 0.0;
    coefficients_ = BiquadCoefficients::identity();
    const double timeConstant = static_cast<double>(0.05f);
    for (int k = 1; k <= kGlideStep; ++k)
    {
        double framesPerTau = static_cast<double>(sampleRate / static_cast<float>(k));
        glideTable_[k - 1] =
            static_cast<float>(1.0 - std::exp(-1.0 / (framesPerTau * timeConstant)));
    }
}

template <int kGlideStep>
void InterpBiquadDelay<kGlideStep>::glide(const BiquadCoefficients& target, float factor) noexcept
{
    const double f = factor;
    // A coefficient within 1e-12 of its target lands on it, so the glide ends (and the
    // identity is recognised again) instead of creeping on for ever.
    auto move = [f](double& c, double t)
    {
        double difference = t - c;
        c = std::fabs(difference) < kLandingDistance ? t : c + difference * f;
    };
    move(coefficients_.b0, target.b0);
    move(coefficients_.b1, target.b1);
    move(coefficients_.b2, target.b2);
    move(coefficients_.a1, target.a1);
    move(coefficients_.a2, target.a2);
}

template <int kGlideStep>
void InterpBiquadDelay<kGlideStep>::filter(const float* input, float* output, int frames) noexcept
{
    const double b0 = coefficients_.b0, b1 = coefficients_.b1, b2 = coefficients_.b2;
    const double a1 = coefficients_.a1, a2 = coefficients_.a2;
    if (b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0 && frames >= 2)
    {
        // The identity (a low cut switched off): the same samples and memory as the loop
        // below would give, without the per-sample work.
        if (output != input)
            memmove(output, input, sizeof(float) * static_cast<size_t>(frames));
        x2_ = y2_ = output[frames - 2];
        x1_ = y1_ = output[frames - 1];
        if (!std::isfinite(x1_ + x2_))
            x1_ = x2_ = y1_ = y2_ = 0.0;
        return;
    }
    double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (int i = 0; i < frames; ++i)
    {
        double x = input[i];
        // The last output enters last: the loop's chain of dependent operations from one
        // sample to the next is then one multiplication and one subtraction.
        double y = b0 * x + b1 * x1 + b2 * x2 - a2 * y2 - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        output[i] = static_cast<float>(y);
    }
    // A NaN or infinite sample would otherwise circulate in the feedback path for ever.
    if (!std::isfinite(x1 + x2 + y1 + y2))
        x1 = x2 = y1 = y2 = 0.0;
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

template <int kGlideStep>
void InterpBiquadDelay<kGlideStep>::nextBuffer(const float* input, float* output, int frames,
                                               const BiquadCoefficients& target) noexcept
{
    const bool targetUsable = target.isFinite();
    int done = 0;
    while (frames - done >= kGlideStep)
    {
        if (targetUsable)
            glide(target, glideTable_[kGlideStep - 1]);
        filter(input + done, output + done, kGlideStep);
        done += kGlideStep;
    }
    int rest = frames - done;
    if (rest > 0)
    {
        if (targetUsable)
            glide(target, glideTable_[rest - 1]);
        filter(input + done, output + done, rest);
    }
}

template <int kGlideStep> bool InterpBiquadDelay<kGlideStep>::isFinite() const noexcept
{
    return std::isfinite(x1_) && std::isfinite(x2_) && std::isfinite(y1_) && std::isfinite(y2_) &&
           coefficients_.isFinite();
}

template class InterpBiquadDelay<32>;

} // namespace tavrin
