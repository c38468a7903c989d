/*
 * Generates deterministic test signals, and each call keeps all its state locally. For the voice,
 * synthesizeVoice sums the harmonics of a per-sample pitch with a spectral tilt and a fade below
 * the band limit. It then passes the sum through the vowel's resonators in series, applies the
 * fade-in, and scales the peak with normalizePeak. makeVoice takes its pitch from voicePitchAt and
 * makeVoiceOnContour from a given contour. The harmonic tone and the noise are built directly.
 */
#include "support/voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessix::test {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Two-pole resonator with unity gain at 0 Hz (y = a x + b y1 + c y2).
struct Resonator
{
    double a = 1.0, b = 0.0, c = 0.0;
    // y1 and y2 are the last two outputs, so each resonator must see the samples in order.
    double y1 = 0.0, y2 = 0.0;

    // The pole radius r = e^(-π B / fs) sets the bandwidth, and the pole angle 2π F / fs sets the
    // centre. a = 1 - b - c makes the DC gain a / (1 - b - c) exactly 1. For the first formant of
    // A at 44100 Hz, r is about 0.9943.
    Resonator(const Formant& f, double sampleRate)
    {
        const double r = std::exp(-std::numbers::pi * f.bandwidthHz / sampleRate);
        c = -r * r;
        b = 2.0 * r * std::cos(kTwoPi * f.frequencyHz / sampleRate);
        a = 1.0 - b - c;
    }

    double process(double x)
    {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

void normalizePeak(std::vector<double>& x, double amplitude, std::vector<float>& out)
{
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    // An all-zero input is scaled by 0 instead of dividing by a zero peak, so it stays silent.
    const double scale = peak > 0.0 ? amplitude / peak : 0.0;
    out.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float>(x[i] * scale);
}

// Fade of a harmonic at `hz` near the band limit: 1 below 80 % of it, 0 at and above it.
double bandEdgeGain(double hz, double limitHz)
{
    const double start = 0.8 * limitHz;
    if (hz <= start)
        return 1.0;
    if (hz >= limitHz)
        return 0.0;
    // This is a raised cosine from 1 at the start of the fade to 0 at the limit. With a limit of
    // 10000 Hz the fade starts at 8000 Hz, and a harmonic at 9000 Hz gets t = 0.5 and a gain of
    // 0.5.
    const double t = (hz - start) / (limitHz - start);
    return 0.5 * (1.0 + std::cos(std::numbers::pi * t));
}

} // namespace

std::array<Formant, 4> vowelFormants(Vowel vowel)
{
    switch (vowel)
    {
    case Vowel::A:
        return {{{730, 80}, {1090, 90}, {2440, 120}, {3400, 150}}};
    case Vowel::E:
        return {{{530, 60}, {1840, 100}, {2480, 120}, {3400, 150}}};
    case Vowel::I:
        return {{{270, 60}, {2290, 100}, {3010, 120}, {3400, 150}}};
    case Vowel::O:
        return {{{570, 70}, {840, 80}, {2410, 120}, {3400, 150}}};
    case Vowel::U:
        return {{{300, 60}, {870, 80}, {2240, 120}, {3400, 150}}};
    }
    // A value outside the listed vowels gets the formants of A.
    return {{{730, 80}, {1090, 90}, {2440, 120}, {3400, 150}}};
}

double voicePitchAt(const VoiceSettings& s, size_t frame)
{
    const double t = static_cast<double>(frame) / s.sampleRate;
    double hz = s.startHz;
    if (s.endHz > 0.0 && s.endHz != s.startHz)
    {
        // A zero or negative glide length leaves a step at glideDelaySeconds; otherwise progress
        // runs linearly from 0 to 1. For 220 to 440 Hz with a 0.5 s delay and a 2 s glide, t = 1.5
        // gives progress 0.5 and 220·√2 ≈ 311.1 Hz.
        double progress = t >= s.glideDelaySeconds ? 1.0 : 0.0;
        if (s.glideSeconds > 0.0)
            progress = std::clamp((t - s.glideDelaySeconds) / s.glideSeconds, 0.0, 1.0);
        hz = s.startHz * std::pow(s.endHz / s.startHz, progress);
    }
    if (s.vibratoCents != 0.0 && s.vibratoRateHz > 0.0)
        hz *= std::exp2(s.vibratoCents * std::sin(kTwoPi * s.vibratoRateHz * t) / 1200.0);
    return hz;
}

namespace {

template <class Pitch>
std::vector<float> synthesizeVoice(const VoiceSettings& s, size_t frames, Pitch pitchAt)
{
    std::vector<Resonator> resonators;
    for (const Formant& f : vowelFormants(s.vowel))
        if (f.frequencyHz < 0.45 * s.sampleRate)
            resonators.emplace_back(f, s.sampleRate);

    const double limitHz = std::min(s.maxHarmonicHz, 0.45 * s.sampleRate);
    // Dividing dB per octave by 20 log10 2 ≈ 6.02 gives the power of k: -6 dB per octave gives
    // about k^-0.997, so harmonic 2 is about half of harmonic 1.
    const double tiltExponent = s.tiltDbPerOctave / (20.0 * std::log10(2.0));
    const size_t fadeFrames = static_cast<size_t>(std::max(0.0, s.fadeInSeconds * s.sampleRate));

    // k rises by one per step, so a missing entry is always tilt[tilt.size()], and one push_back
    // fills it. The cache grows only as far as the lowest pitch needs.
    std::vector<double> tilt{0.0}; // tilt[k] for harmonic k, grown on demand
    std::vector<double> x(frames);
    // Accumulating f0 / fs per sample keeps every harmonic continuous when the pitch changes.
    // Wrapping the phase keeps it small, so it stays precise.
    double phase = 0.0; // cycles of the fundamental, kept in [0, 1)
    for (size_t n = 0; n < frames; ++n)
    {
        const double f0 = pitchAt(n);
        const double c1 = std::cos(kTwoPi * phase);
        const double s1 = std::sin(kTwoPi * phase);
        // sin(k w) by complex rotation: one multiply per harmonic instead of one sine.
        double ck = c1, sk = s1, sum = 0.0;
        // At 220 Hz with a 16000 Hz limit the loop ends after k = 72 (15840 Hz), and harmonics
        // above 12800 Hz fade.
        for (int k = 1; k * f0 < limitHz; ++k)
        {
            if (static_cast<size_t>(k) >= tilt.size())
                tilt.push_back(std::pow(static_cast<double>(k), tiltExponent));
            const double gain = tilt[static_cast<size_t>(k)] * bandEdgeGain(k * f0, limitHz);
            sum += gain * sk;
            // The angle-addition formulas rotate (cos kθ, sin kθ) on to (cos (k+1)θ, sin (k+1)θ).
            const double nc = ck * c1 - sk * s1;
            sk = sk * c1 + ck * s1;
            ck = nc;
        }
        for (Resonator& r : resonators)
            sum = r.process(sum);
        // The gain rises from 0 at the first sample towards 1. With fadeFrames 0 this branch never
        // runs, so the division never sees 0.
        if (n < fadeFrames)
            sum *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n) / fadeFrames);
        x[n] = sum;
        // The phase is advanced after it is used, so sample 0 starts at phase 0.
        phase += f0 / s.sampleRate;
        phase -= std::floor(phase);
    }
    std::vector<float> out;
    normalizePeak(x, s.amplitude, out);
    return out;
}

} // namespace

std::vector<float> makeVoice(const VoiceSettings& s, size_t frames)
{
    return synthesizeVoice(s, frames, [&s](size_t n) { return voicePitchAt(s, n); });
}

std::vector<float> makeGlideVoice(double sampleRate, double fromHz, double toHz, Vowel vowel)
{
    VoiceSettings s;
    s.sampleRate = sampleRate;
    s.startHz = fromHz;
    s.endHz = toHz;
    s.glideDelaySeconds = 0.5;
    s.glideSeconds = 2.0;
    s.vowel = vowel;
    return makeVoice(s, size_t(3.0 * sampleRate));
}

std::vector<float> makeVoiceOnContour(const VoiceSettings& s, const std::vector<double>& pitchHz)
{
    // The output is as long as the contour, so n always indexes within it.
    return synthesizeVoice(s, pitchHz.size(), [&pitchHz](size_t n) { return pitchHz[n]; });
}

std::vector<float> makeHarmonicTone(double sampleRate, double frequencyHz, size_t frames,
                                    int harmonics, double amplitude)
{
    std::vector<double> x(frames, 0.0);
    for (int k = 1; k <= harmonics; ++k)
    {
        const double hz = k * frequencyHz;
        // Harmonics only rise with k, so the first one at or above Nyquist ends the sum. Zero or
        // negative harmonics leave silence.
        if (hz >= 0.5 * sampleRate)
            break;
        const double cyclesPerSample = hz / sampleRate;
        for (size_t n = 0; n < frames; ++n)
        {
            // Phase from the sample index (not accumulated), so long tones stay exact.
            double cycles = cyclesPerSample * static_cast<double>(n);
            cycles -= std::floor(cycles);
            x[n] += std::sin(kTwoPi * cycles) / k;
        }
    }
    std::vector<float> out;
    normalizePeak(x, amplitude, out);
    return out;
}

std::vector<float> makeNoise(size_t frames, double amplitude, uint32_t seed)
{
    std::vector<float> out(frames);
    // The seed is mixed into the starting state, so each seed gives its own fixed sequence.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t n = 0; n < frames; ++n)
    {
        // SplitMix64: fixed across platforms and standard libraries.
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits of the mixed word are scaled to a unit value and mapped linearly onto
        // ±amplitude.
        const double unit = static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
        out[n] = static_cast<float>((2.0 * unit - 1.0) * amplitude);
    }
    return out;
}

} // namespace tessix::test
