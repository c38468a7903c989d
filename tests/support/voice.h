#pragma once
/// Deterministic test signals: a harmonic-rich synthetic voice with fixed vowel formants, glides
/// and vibrato; a plain harmonic tone; white noise.
///
/// Every generator is a pure function of its arguments (no global state, fixed seeds), works at
/// any sample rate, and returns mono 32-bit samples whose peak absolute value is `amplitude`.
/// The voice is designed for fundamentals of 90 to 500 Hz but accepts any positive pitch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessix::test {

/// The vowel whose formants colour the synthetic voice.
enum class Vowel
{
    A, ///< as in "father"
    E, ///< as in "bed"
    I, ///< as in "see"
    O, ///< as in "law"
    U, ///< as in "boot"
};

/// One formant resonance: centre frequency and -3 dB bandwidth, Hz.
struct Formant
{
    double frequencyHz;
    double bandwidthHz;
};

/// The four formants of a vowel (adult male voice, Hz). They are fixed in frequency, whatever the
/// pitch, as in a real voice.
std::array<Formant, 4> vowelFormants(Vowel vowel);

/// How to synthesize a voice. The pitch follows an exponential glide from `startHz` to `endHz`
/// (constant cents per second) that begins after `glideDelaySeconds` and lasts `glideSeconds`,
/// then stays at `endHz` (a glide of 0 seconds is a step); vibrato multiplies it by
/// 2^(vibratoCents x sin(2 pi rate t) / 1200).
struct VoiceSettings
{
    double sampleRate = 44100.0;
    /// Pitch at the start, Hz.
    double startHz = 220.0;
    /// Pitch at the end of the glide, Hz; 0 or less means no glide (stays at `startHz`).
    double endHz = 0.0;
    /// Steady time at `startHz` before the glide, seconds.
    double glideDelaySeconds = 0.0;
    /// Glide duration, seconds; 0 or less makes the change a step at `glideDelaySeconds`.
    double glideSeconds = 1.0;
    /// Vibrato rate, Hz, and peak deviation, cents (0 = none).
    double vibratoRateHz = 0.0;
    double vibratoCents = 0.0;
    /// Peak absolute value of the returned samples.
    double amplitude = 0.5;
    Vowel vowel = Vowel::A;
    /// Source spectrum slope: harmonic k has amplitude k^(tilt / 6.02).
    double tiltDbPerOctave = -6.0;
    /// Harmonics fade out between 80 % and 100 % of min(maxHarmonicHz, 0.45 x sampleRate), so the
    /// source stays band-limited and no harmonic switches on or off abruptly during a glide.
    double maxHarmonicHz = 16000.0;
    /// Raised-cosine fade-in at the start, seconds (0 = none).
    double fadeInSeconds = 0.0;
};

/// The instantaneous fundamental of `settings` at sample `frame`, Hz: the exact pitch that the
/// generator uses for that sample.
double voicePitchAt(const VoiceSettings& settings, size_t frame);

/// A synthetic voice of `frames` samples: a band-limited pulse train (a sum of harmonics of the
/// instantaneous pitch, phase-continuous through glides and vibrato) through a cascade of four
/// two-pole formant resonators of the chosen vowel (resonators at or above 0.45 x sampleRate are
/// left out). Deterministic: the same settings give the same samples.
std::vector<float> makeVoice(const VoiceSettings& settings, size_t frames);

/// Three seconds of `vowel` at `sampleRate`: half a second at `fromHz`, a two-second glide to
/// `toHz` and half a second there (steady at `fromHz` throughout when `toHz` is 0).
std::vector<float> makeGlideVoice(double sampleRate, double fromHz, double toHz, Vowel vowel);

/// The voice of `makeVoice` on a free pitch contour: one fundamental per sample (Hz, positive),
/// as many samples as `pitchHz` holds. The glide and vibrato fields of `settings` are ignored;
/// sample rate, vowel, tilt, band limit, fade-in and amplitude apply.
std::vector<float> makeVoiceOnContour(const VoiceSettings& settings,
                                      const std::vector<double>& pitchHz);

/// A steady harmonic tone without formants: sum of sin(2 pi k f n / sampleRate) / k for
/// k = 1 .. harmonics, leaving out harmonics at or above Nyquist, scaled to peak `amplitude`.
std::vector<float> makeHarmonicTone(double sampleRate, double frequencyHz, size_t frames,
                                    int harmonics = 10, double amplitude = 0.5);

/// Uniform white noise in [-amplitude, amplitude] from a fixed-seed generator.
std::vector<float> makeNoise(size_t frames, double amplitude = 0.5, uint32_t seed = 1);

} // namespace tessix::test
