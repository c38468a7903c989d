// The corrected voice stays as clean as the input: harmonics-to-noise ratio and pitch
// steadiness through the whole effect (Correction 100 %, every note allowed), measured with the
// independent estimators of tests/support.

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sarvello/main.h"
#include "support/harmonicity.h"
#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace
{

using namespace tessix::test;
using Signal = std::vector<float>;

// The effect with Correction `correction` %, every note allowed and `shiftSemitones`; the
// output is moved back by the reported latency so that it lines up with the input.
Signal correct(const Signal& in, double rate, double shiftSemitones = 0.0,
               double correction = 100.0)
{
    tessix::FloatingPointGuard guard;
    auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
    auto setPlain = [client](int index, double plain)
    {
        auto* p = dynamic_cast<tessix::FloatParameter*>(client->param(index));
        if (p != nullptr)
            p->setFromHost(p->toNormalized(plain));
        else
            client->param(index)->setFromHost(plain);
    };
    setPlain(sarvello::kParamCorrection, correction);
    setPlain(sarvello::kParamPitchShift, shiftSemitones);
    for (int k = 0; k < 12; ++k)
        setPlain(sarvello::kParamAllowC + k, 1.0);
    const int block = 512;
    client->resetFromHost(rate, block, 1, 1);
    const size_t latency = size_t(client->latencySamples(rate));
    Signal padded(in);
    padded.resize(in.size() + latency, 0.0f);
    Signal out(padded.size(), 0.0f);
    tessix::TimeInfo time;
    for (size_t done = 0; done < padded.size();)
    {
        const int n = int(std::min<size_t>(block, padded.size() - done));
        const float* i[1] = {padded.data() + done};
        float* o[1] = {out.data() + done};
        client->processAudioFromHost(i, o, n, time, false);
        time.samplePosition += n;
        done += size_t(n);
    }
    tessix::destroyFree(client);
    return Signal(out.begin() + long(latency), out.end());
}

Signal vowel(double rate, double hz, Vowel v, double seconds)
{
    VoiceSettings s;
    s.sampleRate = rate;
    s.startHz = hz;
    s.vowel = v;
    return makeVoice(s, size_t(seconds * rate));
}

// ---------------------------------------------------------------------------------------------
// The estimator itself

// A harmonic tone with white noise added at a known level reads that level; a clean synthetic
// vowel reads far above it.
TEST(Harmonicity, ReadsTheNoiseLevelOfATone)
{
    const double rate = 16000.0;
    const size_t n = size_t(rate);
    for (double snrDb : {10.0, 20.0, 30.0})
    {
        Signal tone = makeHarmonicTone(rate, 150.0, n, 10, 0.5);
        const Signal noise = makeNoise(n, 1.0, 7);
        const double scale = rms(tone.data(), n) / rms(noise.data(), n) * fromDb(-snrDb);
        for (size_t i = 0; i < n; ++i)
            tone[i] += float(scale * noise[i]);
        EXPECT_NEAR(meanHarmonicityDb(tone.data(), n, rate, 0.1), snrDb, 1.5) << snrDb;
    }
    const Signal clean = vowel(rate, 120.0, Vowel::A, 1.0);
    EXPECT_GT(meanHarmonicityDb(clean.data(), clean.size(), rate, 0.1), 60.0);
    // Silence has no voiced frame.
    const Signal silence(n, 0.0f);
    EXPECT_EQ(meanHarmonicityDb(silence.data(), n, rate), -200.0);
}

// ---------------------------------------------------------------------------------------------
// Through the effect

struct CleanCase
{
    const char* what;
    double rate;
    double hz;
    Vowel vowel;
    double shiftSemitones;
    double endHz = 0.0; // a glide from hz to endHz when above 0
};

void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.what;
}

class CorrectedVoice : public testing::TestWithParam<CleanCase>
{
};

// The corrected voice's HNR is within 3 dB of the input's, or at least 45 dB (noise that far
// below the harmonics is inaudible) where the synthetic input is cleaner than that; the pitch
// lands on a note. A low voice puts its harmonics only a few analysis bins apart. Through a
// glide the corrected pitch steps from note to note: the output's periods must follow the
// waveform there, and the steps must not add jitter.
TEST_P(CorrectedVoice, StaysAsCleanAsTheInput)
{
    const CleanCase c = GetParam();
    const Signal in =
        c.endHz > 0.0 ? makeGlideVoice(c.rate, c.hz, c.endHz, c.vowel)
                      : vowel(c.rate, c.hz, c.vowel, 1.5);
    const Signal out = correct(in, c.rate, c.shiftSemitones);
    HarmonicityOptions options;
    options.minPitchHz = c.shiftSemitones < 0.0 ? 50.0 : 75.0;
    const double before = meanHarmonicityDb(in.data(), in.size(), c.rate, 0.4, 0.0, options);
    const double after = meanHarmonicityDb(out.data(), out.size(), c.rate, 0.4, 0.0, options);
    EXPECT_GE(after, std::min(before - 3.0, 45.0)) << c.what << ": input " << before << " dB";

    YinOptions yin;
    yin.minHz = 40.0;
    const double hz = medianFrequency(out.data(), size_t(0.5 * c.rate), out.size(), c.rate, yin);
    const double note = 69.0 + 12.0 * std::log2(hz / 440.0);
    EXPECT_NEAR(100.0 * (note - std::round(note)), 0.0, 2.0) << c.what << ": " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorrectedVoice,
    testing::Values(CleanCase{"low vowel, 91 Hz", 48000.0, 91.0, Vowel::A, 0.0},
                    CleanCase{"low vowel, 85 Hz", 44100.0, 85.0, Vowel::O, 0.0},
                    CleanCase{"mid vowel, 141 Hz", 44100.0, 141.0, Vowel::E, 0.0},
                    CleanCase{"mid vowel, an octave up", 48000.0, 141.0, Vowel::A, 12.0},
                    CleanCase{"mid vowel, a fifth down", 48000.0, 230.0, Vowel::I, -7.0},
                    CleanCase{"low glide, a fifth down", 48000.0, 85.0, Vowel::A, -7.0, 115.0},
                    CleanCase{"low glide, an octave up", 44100.0, 85.0, Vowel::A, 12.0, 115.0}),
    [](const testing::TestParamInfo<CleanCase>& info) { return "Case" + std::to_string(info.index); });

// A steady harmonic tone between two notes (89 Hz, 40 cents above F2) is held on F2: after
// settling no 10 ms frame is more than 5 cents off, and the pitch never jumps from one frame to
// the next.
TEST(CorrectedVoice, SteadyLowToneIsHeldWithoutJumps)
{
    for (double rate : {44100.0, 48000.0})
    {
        const double f2 = 440.0 * std::exp2((41.0 - 69.0) / 12.0);
        const Signal in = makeHarmonicTone(rate, f2 * std::exp2(40.0 / 1200.0), size_t(2.0 * rate));
        const Signal out = correct(in, rate);
        YinOptions yin;
        yin.minHz = 40.0;
        const std::vector<double> track =
            yinTrack(out.data(), size_t(0.5 * rate), out.size(), rate, 0.01, yin);
        ASSERT_GT(track.size(), 100u);
        double worst = 0.0, jump = 0.0;
        for (size_t k = 0; k < track.size(); ++k)
        {
            ASSERT_GT(track[k], 0.0) << "frame " << k << " at " << rate << " Hz";
            worst = std::max(worst, std::fabs(centsBetween(track[k], f2)));
            if (k > 0)
                jump = std::max(jump, std::fabs(centsBetween(track[k], track[k - 1])));
        }
        EXPECT_LT(worst, 5.0) << rate;
        EXPECT_LT(jump, 2.0) << rate;
        // The level holds as well: measured over four periods of the note at a time, it stays
        // within 0.5 dB of the input's.
        const double level = rmsDb(in.data(), in.size());
        const size_t window = size_t(std::lround(4.0 * rate / f2));
        for (size_t i = size_t(0.5 * rate); i + window <= out.size(); i += window / 2)
            ASSERT_NEAR(rmsDb(out.data() + i, window), level, 0.5) << i << " at " << rate;
    }
}

// Onsets stay sharp: a low vowel (40 cents sharp) starting abruptly after silence rises from
// 10 % to 90 % of its level within 3 ms, and less than -18 dB of it leaks into the 20 ms
// before the onset.
TEST(CorrectedVoice, OnsetsStaySharp)
{
    const double rate = 48000.0;
    const size_t note = size_t(0.4 * rate), gap = size_t(0.25 * rate), ms = size_t(rate / 1000);
    const Signal tone = vowel(rate, 110.0 * std::exp2(40.0 / 1200.0), Vowel::A, 0.4);
    Signal in;
    std::vector<size_t> onsets;
    for (int k = 0; k < 3; ++k)
    {
        in.resize(in.size() + gap, 0.0f);
        onsets.push_back(in.size());
        in.insert(in.end(), tone.begin(), tone.begin() + long(note));
    }
    in.resize(in.size() + gap, 0.0f);
    const Signal out = correct(in, rate);
    for (size_t onset : onsets)
    {
        const double steady = rms(out.data() + onset + 100 * ms, 100 * ms);
        size_t t10 = 0, t90 = 0;
        for (size_t t = onset - 20 * ms; t < onset + 100 * ms && t90 == 0; t += ms / 4)
        {
            const double level = rms(out.data() + t, ms);
            t10 = t10 == 0 && level >= 0.1 * steady ? t : t10;
            t90 = level >= 0.9 * steady ? t : 0;
        }
        ASSERT_GT(t90, t10) << onset;
        EXPECT_LE(double(t90 - t10) / double(ms), 3.0) << onset;
        EXPECT_LT(toDb(rms(out.data() + onset - 20 * ms, 20 * ms) / steady), -18.0) << onset;
    }
}

// The output stays aligned to the reported latency: the level of a low vowel 40 cents sharp
// whose loudness swells and fades three times a second follows the input's without a lag of a
// period, also where the pitch-synchronous grains repeat and skip periods (a fifth down). The
// envelopes (power over 24 ms) are compared at lags of a quarter millisecond over 3.5 s. A
// grain may sit up to half a period (5.5 ms) off, but as often early as late; the analysis
// windows, which reach further into the past than ahead, smear the swell by about 3 ms with
// either shifter (3.25 ms with the vocoder alone), so the best lag is within 4 ms, where grains
// taken a period late would put it near 11 ms.
TEST(CorrectedVoice, StaysAlignedToTheLatency)
{
    const double rate = 48000.0;
    Signal in = vowel(rate, 91.0 * std::exp2(40.0 / 1200.0), Vowel::A, 4.0);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] *= float(1.0 + 0.6 * std::sin(2.0 * M_PI * 3.0 * double(i) / rate));
    auto envelope = [rate](const Signal& x)
    {
        std::vector<double> sum(x.size() + 1, 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            sum[i + 1] = sum[i] + double(x[i]) * double(x[i]);
        const size_t half = size_t(0.012 * rate);
        std::vector<double> e(x.size(), 0.0);
        for (size_t i = half; i + half < x.size(); ++i)
            e[i] = sum[i + half] - sum[i - half];
        return e;
    };
    const long step = long(rate / 4000.0), reach = 64; // lags up to 16 ms
    for (double shift : {0.0, -7.0})
    {
        const Signal out = correct(in, rate, shift);
        const std::vector<double> a = envelope(in), b = envelope(out);
        const size_t from = size_t(0.4 * rate), to = in.size() - size_t(0.1 * rate);
        long best = 0;
        double bestScore = -1.0;
        for (long k = -reach; k <= reach; ++k)
        {
            double ab = 0.0, bb = 0.0;
            for (size_t i = from; i < to; i += size_t(step))
            {
                const double v = b[size_t(long(i) + k * step)];
                ab += a[i] * v;
                bb += v * v;
            }
            const double score = ab / std::sqrt(bb);
            if (score > bestScore)
            {
                bestScore = score;
                best = k;
            }
        }
        EXPECT_LE(std::abs(best), 16) << "shift " << shift << ": output lags by "
                                     << 0.25 * double(best) << " ms";
    }
}


// With Pitch Shift alone (Correction 0 %) the shifted voice keeps the singer's vibrato: a
// 120 Hz vowel with a 5.5 Hz, 50-cent vibrato shifted a fifth down follows the input's pitch,
// 5 ms frame by frame, within 11 cents RMS. Grains a fifth down are 18 ms apart, so a vibrato
// moves by up to 30 cents from one to the next; a smoothing that holds such a step as a stray
// estimate for a grain lags the vibrato by 14 cents RMS.
TEST(CorrectedVoice, PitchShiftKeepsTheVibrato)
{
    const double rate = 48000.0, shift = -7.0;
    VoiceSettings s;
    s.sampleRate = rate;
    s.startHz = 120.0;
    s.vibratoRateHz = 5.5;
    s.vibratoCents = 50.0;
    const Signal in = makeVoice(s, size_t(2.5 * rate));
    const Signal out = correct(in, rate, shift, 0.0);
    YinOptions yin;
    yin.minHz = 40.0;
    const size_t from = size_t(0.5 * rate);
    const std::vector<double> a = yinTrack(in.data(), from, in.size(), rate, 0.005, yin);
    const std::vector<double> b = yinTrack(out.data(), from, out.size(), rate, 0.005, yin);
    ASSERT_EQ(a.size(), b.size());
    double sum = 0.0;
    size_t n = 0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        if (!(a[k] > 0.0 && b[k] > 0.0))
            continue;
        const double d = centsBetween(b[k], a[k]) - 100.0 * shift;
        sum += d * d;
        ++n;
    }
    ASSERT_GT(double(n), 0.95 * double(a.size()));
    EXPECT_LT(std::sqrt(sum / double(n)), 11.0);
}

} // namespace
