// Voice-quality report: the harmonicity (HNR) and pitch error of voices before and after the
// effect. Not a test (it passes or fails nothing); scripts/demo.sh and scripts/praat_check.sh
// print its figures.
//
//   sarvello_voice_report files <input.wav> <output.wav>
//       HNR of both files and their pitch error against the nearest note of C major.
//   sarvello_voice_report hnr <file.wav>...
//       The mean HNR of each file after 0.3 s, one line each.
//   sarvello_voice_report table [--rate <Hz>] [--shift <semitones>] [--wav <folder>]
//       Generated voices through the effect (Correction 100 %, all notes), input and output
//       HNR and the output's pitch error; --wav keeps the signals as WAV files.
//   sarvello_voice_report tone [--rate <Hz>] [--hz <Hz>]
//       A steady harmonic tone 40 cents sharp through the correction: how steadily it lands.
//   sarvello_voice_report transients [--rate <Hz>]
//       Abrupt vowel onsets through the correction: rise time and pre-echo.
//   sarvello_voice_report shifter [--rate <Hz>] [--hz <Hz>] [--shift <cents>] [--vowel 1]
//       The shifter alone at a constant ratio.
//   sarvello_voice_report correct <in.wav> <out.wav>
//       A file through the effect with the settings of scripts/demo.sh.
//   sarvello_voice_report hnrtrack <file.wav> [<pitch floor Hz>]
//       The HNR of every 10 ms frame (pitch floor 75 Hz unless given).
//   sarvello_voice_report vibrato [--rate <Hz>] [--shift <semitones>] [--hz <Hz>]
//                                 [--correction <%>]
//       A vowel with a 5.5 Hz, 50-cent vibrato through the effect: with Correction 0 how closely
//       the output's pitch follows the input's shifted, with Correction 100 how far it strays
//       from the nearest note (RMS and worst over 5 ms frames).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "deliverables/wav_file.h"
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

constexpr double kFromSeconds = 0.3;

struct Settings
{
    double rate = 48000.0;
    double shift = 0.0;
    double hz = 87.307 * 1.0233738; // F2, 40 cents sharp
    std::string wavFolder;
    bool printTrack = false;
    int only = -1;
    int frame = 0;
    bool vowel = false;
    double correction = 100.0;
};

void setPlain(sarvello::SarvelloClient* client, int index, double plain)
{
    tessix::Parameter* p = client->param(index);
    if (auto* f = dynamic_cast<tessix::FloatParameter*>(p))
        p->setFromHost(f->toNormalized(plain));
    else
        p->setFromHost(plain);
}

// The effect with Correction `correction` %, every note allowed and `shift` semitones (or, with
// `demoSettings`, the settings of scripts/demo.sh: C major, Inertia 20 %, Pitch Smoothing and
// Preserve Formants at 0.5 and 0.9 of their ranges); the output is moved back by the reported
// latency so that it lines up with the input.
Signal correct(const Signal& in, double rate, double shift, bool demoSettings = false,
               double correction = 100.0)
{
    tessix::FloatingPointGuard guard;
    auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
    setPlain(client, sarvello::kParamCorrection, correction);
    setPlain(client, sarvello::kParamPitchShift, shift);
    for (int k = 0; k < 12; ++k)
        setPlain(client, sarvello::kParamAllowC + k,
                 demoSettings ? double((0xAB5u >> k) & 1u) : 1.0);
    if (demoSettings)
    {
        client->param(sarvello::kParamInertia)->setFromHost(0.2);
        client->param(sarvello::kParamPitchSmoothing)->setFromHost(0.5);
        client->param(sarvello::kParamPreserveFormants)->setFromHost(0.9);
    }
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

// The pitch floor of the measurement: 75 Hz, or 50 Hz where a downward shift takes a low
// voice below 75 Hz.
double gPitchFloorHz = 75.0;
double gPitchCeilingHz = 600.0; // 1200 Hz where an upward shift takes a voice above 600 Hz

double hnr(const Signal& x, double rate)
{
    HarmonicityOptions options;
    options.minPitchHz = gPitchFloorHz;
    options.maxPitchHz = gPitchCeilingHz;
    return meanHarmonicityDb(x.data(), x.size(), rate, kFromSeconds, 0.0, options);
}

// Cents from each voiced 10 ms frame's pitch to the nearest allowed note (12 bits from C).
std::vector<double> noteErrors(const Signal& x, double rate, unsigned allowedMask)
{
    YinOptions options;
    options.minHz = 40.0;
    options.maxHz = 1200.0;
    std::vector<double> errors;
    const size_t from = size_t(kFromSeconds * rate);
    for (double hz : yinTrack(x.data(), std::min(from, x.size()), x.size(), rate, 0.01, options))
    {
        if (!(hz > 0.0))
            continue;
        const double note = 69.0 + 12.0 * std::log2(hz / 440.0);
        double best = 1e9;
        for (int k = int(std::floor(note)) - 12; k <= int(std::ceil(note)) + 12; ++k)
            if ((allowedMask >> (((k % 12) + 12) % 12)) & 1u)
                best = std::fabs(note - k) < std::fabs(best) ? note - k : best;
        errors.push_back(100.0 * best);
    }
    return errors;
}

double medianAbs(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    for (double& e : v)
        e = std::fabs(e);
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

bool load(const char* path, Signal& x, double& rate)
{
    wavfile::Audio audio;
    if (!wavfile::read(path, audio) || audio.sampleRate == 0)
    {
        fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    x = audio.channel0;
    rate = audio.sampleRate;
    return true;
}

int files(const char* input, const char* output)
{
    Signal in, out;
    double inRate = 0.0, outRate = 0.0;
    if (!load(input, in, inRate) || !load(output, out, outRate))
        return 1;
    const unsigned cMajor = 0xAB5; // C D E F G A B
    printf("                      input      corrected\n");
    printf("HNR                %6.1f dB   %6.1f dB\n", hnr(in, inRate), hnr(out, outRate));
    printf("pitch error        %6.1f c    %6.1f c    (median distance to the nearest note of "
           "C major)\n",
           medianAbs(noteErrors(in, inRate, cMajor)), medianAbs(noteErrors(out, outRate, cMajor)));
    return 0;
}

struct Row
{
    const char* name;
    Signal input;
};

// Eight sung low notes of 0.6 s, 82 .. 124 Hz, each reached by a 60 ms glide and held with a
// 5.5 Hz vibrato of +-20 cents.
Signal sungNotes(double rate)
{
    const double notes[8] = {82.4, 98.0, 92.5, 110.0, 103.8, 123.5, 87.3, 116.5};
    const size_t noteFrames = size_t(0.6 * rate);
    std::vector<double> contour;
    double previous = notes[0];
    for (double target : notes)
        for (size_t n = 0; n < noteFrames; ++n)
        {
            const double t = double(n) / rate;
            const double glide = std::min(1.0, t / 0.06);
            const double hz = previous * std::pow(target / previous, glide);
            contour.push_back(hz * std::exp2(20.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t) / 1200.0));
            if (n + 1 == noteFrames)
                previous = target;
        }
    VoiceSettings s;
    s.sampleRate = rate;
    s.vowel = Vowel::O;
    return makeVoiceOnContour(s, contour);
}

std::vector<Row> tableRows(double rate)
{
    auto vowel = [&](double from, double to, Vowel v) { return makeGlideVoice(rate, from, to, v); };
    std::vector<Row> rows;
    rows.push_back({"steady vowel 91 Hz", vowel(91.0, 0.0, Vowel::A)});
    rows.push_back({"steady vowel 141 Hz", vowel(141.0, 0.0, Vowel::A)});
    rows.push_back({"vowel glide 85-115 Hz", vowel(85.0, 115.0, Vowel::A)});
    rows.push_back({"sung notes 82-124 Hz", sungNotes(rate)});
    rows.push_back({"vowel glide 200-260 Hz", vowel(200.0, 260.0, Vowel::A)});
    rows.push_back({"steady vowel 82 Hz (E)", vowel(82.0, 0.0, Vowel::E)});
    rows.push_back({"steady vowel 85 Hz", vowel(85.0, 0.0, Vowel::A)});
    rows.push_back({"steady vowel 115 Hz", vowel(115.0, 0.0, Vowel::A)});
    rows.push_back({"steady vowel 300 Hz (I)", vowel(300.0, 0.0, Vowel::I)});
    rows.push_back({"steady vowel 480 Hz", vowel(480.0, 0.0, Vowel::A)});
    rows.push_back({"vowel glide 250-490 Hz", vowel(250.0, 490.0, Vowel::O)});
    rows.push_back(
        {"harmonic tone 89 Hz", makeHarmonicTone(rate, 87.307 * 1.0233738, size_t(3.0 * rate))});
    return rows;
}

int table(const Settings& s)
{
    gPitchFloorHz = s.shift < 0.0 ? 50.0 : 75.0;
    gPitchCeilingHz = s.shift > 0.0 ? 1200.0 : 600.0;
    printf("%.0f Hz, Correction 100 %%, Pitch Shift %+.0f st (HNR pitch floor %.0f Hz)\n", s.rate,
           s.shift, gPitchFloorHz);
    printf("%-26s %9s %9s %9s %11s\n", "input", "in HNR", "out HNR", "goal", "out pitch");
    int index = 0;
    for (Row& row : tableRows(s.rate))
    {
        if (s.only >= 0 && index != s.only)
        {
            ++index;
            continue;
        }
        const Signal out = correct(row.input, s.rate, s.shift);
        const double in = hnr(row.input, s.rate), after = hnr(out, s.rate);
        const double goal = std::min(in - 3.0, 45.0);
        const double error = medianAbs(noteErrors(out, s.rate, 0xFFF));
        printf("%-26s %6.1f dB %6.1f dB %6.1f dB %7.1f c %s\n", row.name, in, after, goal,
               error, after >= goal ? "" : "  below the goal");
        if (!s.wavFolder.empty())
        {
            const std::string stem = s.wavFolder + "/row" + std::to_string(index);
            wavfile::writeFloatMono(stem + "-in.wav", row.input, uint32_t(s.rate));
            wavfile::writeFloatMono(stem + "-out.wav", out, uint32_t(s.rate));
        }
        ++index;
    }
    return 0;
}

// Transients: four notes of a 110 Hz vowel (40 cents sharp) that start abruptly after
// silence, through the correction. Per onset: the 10 % to 90 % rise time of the 1 ms level and
// the level in the 20 ms before the onset (pre-echo) against the note's.
int transients(const Settings& s)
{
    const double rate = s.rate;
    const size_t note = size_t(0.4 * rate), gap = size_t(0.25 * rate);
    VoiceSettings v;
    v.sampleRate = rate;
    v.startHz = 110.0 * std::exp2(40.0 / 1200.0);
    const Signal tone = makeVoice(v, note);
    Signal in;
    std::vector<size_t> onsets;
    for (int k = 0; k < 4; ++k)
    {
        in.resize(in.size() + gap, 0.0f);
        onsets.push_back(in.size());
        in.insert(in.end(), tone.begin(), tone.end());
    }
    in.resize(in.size() + gap, 0.0f);
    const Signal out = correct(in, rate, 0.0);
    const size_t ms = size_t(0.001 * rate);
    auto riseAndEcho = [&](const Signal& x, size_t onset, double& rise, double& echo)
    {
        const double steady = rms(x.data() + onset + 100 * ms, 100 * ms);
        size_t t10 = 0, t90 = 0;
        for (size_t t = onset - 20 * ms; t < onset + 100 * ms; t += ms / 4)
        {
            const double level = rms(x.data() + t, ms);
            if (t10 == 0 && level >= 0.1 * steady)
                t10 = t;
            if (t90 == 0 && level >= 0.9 * steady)
                t90 = t;
        }
        rise = double(t90 - t10) / double(ms);
        echo = toDb(rms(x.data() + onset - 20 * ms, 20 * ms) / steady);
    };
    for (size_t onset : onsets)
    {
        double riseIn, echoIn, riseOut, echoOut;
        riseAndEcho(in, onset, riseIn, echoIn);
        riseAndEcho(out, onset, riseOut, echoOut);
        printf("onset at %.2f s: rise %.2f ms -> %.2f ms, level before the onset %.1f dB\n",
               double(onset) / rate, riseIn, riseOut, echoOut);
        (void)echoIn;
    }
    return 0;
}

// The shifter alone at a constant ratio (cents), on the tone.
int shifterOnly(const Settings& s)
{
    VoiceSettings v;
    v.sampleRate = s.rate;
    v.startHz = s.hz;
    Signal x = s.vowel ? makeVoice(v, size_t(3.0 * s.rate))
                       : makeHarmonicTone(s.rate, s.hz, size_t(3.0 * s.rate));
    const Signal in = x;
    sarvello::LarochePhaseVocoder vocoder;
    const int frame =
        s.frame > 0 ? s.frame : (s.rate > 100000.0 ? 4096 : (s.rate > 50000.0 ? 2048 : 1024));
    vocoder.initialize(frame, 512, float(s.rate));
    const float ratio = float(std::exp2(s.shift / 1200.0));
    auto shift = [ratio](float hz, int) { return hz * ratio; };
    for (size_t i = 0; i < x.size(); i += 512)
        vocoder.nextBuffer(x.data() + i, shift, int(std::min<size_t>(512, x.size() - i)), 0.0f);
    const size_t latency = size_t(vocoder.latencySamples());
    const Signal out(x.begin() + long(latency), x.end());
    YinOptions options;
    options.minHz = 50.0;
    const double target = s.hz * ratio;
    double worst = 0.0;
    for (double hz : yinTrack(out.data(), size_t(0.5 * s.rate), out.size(), s.rate, 0.01, options))
    {
        const double c = hz > 0.0 ? centsBetween(hz, target) : 1e3;
        if (s.printTrack)
            printf("%.2f ", c);
        worst = std::max(worst, std::fabs(c));
    }
    printf("\nshifter alone %.2f Hz by %.1f c: worst %.2f c, HNR in %.1f out %.1f dB\n", s.hz,
           s.shift, worst, hnr(in, s.rate), hnr(out, s.rate));
    return 0;
}

// How the tone lands: per 10 ms frame after 0.5 s, the pitch against the nearest note, the
// largest error, the largest frame-to-frame jump, the level's wobble and the output HNR.
int tone(const Settings& s)
{
    const Signal in = makeHarmonicTone(s.rate, s.hz, size_t(3.0 * s.rate));
    const Signal out = correct(in, s.rate, 0.0);
    YinOptions options;
    options.minHz = 50.0;
    const std::vector<double> track =
        yinTrack(out.data(), size_t(0.5 * s.rate), out.size(), s.rate, 0.01, options);
    const double note = std::round(69.0 + 12.0 * std::log2(s.hz / 440.0));
    const double target = 440.0 * std::exp2((note - 69.0) / 12.0);
    double worst = 0.0, jump = 0.0, previous = 0.0;
    for (double hz : track)
    {
        const double c = hz > 0.0 ? centsBetween(hz, target) : 1e3;
        if (s.printTrack)
            printf("%.2f ", c);
        worst = std::max(worst, std::fabs(c));
        if (previous != 0.0)
            jump = std::max(jump, std::fabs(c - previous));
        previous = c;
    }
    // The level over four periods of the note at a time (a shorter window's level wobbles
    // with its phase against the period).
    double low = 1e9, high = -1e9;
    const size_t window = size_t(std::lround(4.0 * s.rate / target));
    for (size_t i = size_t(0.5 * s.rate); i + window <= out.size(); i += window / 2)
    {
        const double level = rmsDb(out.data() + i, window);
        low = std::min(low, level);
        high = std::max(high, level);
    }
    if (s.printTrack)
        printf("\n");
    printf("tone %.2f Hz -> %.2f Hz at %.0f Hz: worst %.2f c, largest jump %.2f c, level "
           "wobble %.2f dB, HNR in %.1f dB out %.1f dB\n",
           s.hz, target, s.rate, worst, jump, high - low, hnr(in, s.rate), hnr(out, s.rate));
    return 0;
}

} // namespace

// A vowel with vibrato through the effect: the output's pitch against the input's shifted by
// `s.shift` (Correction 0) or against the nearest note (Correction 100), 5 ms frames after
// 0.5 s.
int vibrato(const Settings& s)
{
    VoiceSettings v;
    v.sampleRate = s.rate;
    v.startHz = s.hz;
    v.vibratoRateHz = 5.5;
    v.vibratoCents = 50.0;
    const Signal in = makeVoice(v, size_t(3.0 * s.rate));
    const Signal out = correct(in, s.rate, s.shift, false, s.correction);
    YinOptions yin;
    yin.minHz = 40.0;
    const size_t from = size_t(0.5 * s.rate);
    const std::vector<double> a = yinTrack(in.data(), from, in.size(), s.rate, 0.005, yin);
    const std::vector<double> b = yinTrack(out.data(), from, out.size(), s.rate, 0.005, yin);
    const bool toNote = s.correction >= 100.0;
    double worst = 0.0, sum = 0.0;
    size_t n = 0;
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
    {
        if (!(a[k] > 0.0 && b[k] > 0.0))
            continue;
        const double note = 69.0 + 12.0 * std::log2(b[k] / 440.0);
        const double d = toNote ? 100.0 * (note - std::round(note))
                                : centsBetween(b[k], a[k]) - 100.0 * s.shift;
        worst = std::max(worst, std::fabs(d));
        sum += d * d;
        ++n;
    }
    if (n == 0)
        return 1;
    printf("vibrato %.1f Hz at %.0f Hz, shift %+.0f st, Correction %.0f %%: output %s %.2f c "
           "RMS, worst %.2f c; voiced frames %zu of %zu\n",
           s.hz, s.rate, s.shift, s.correction,
           toNote ? "off the nearest note by" : "off the shifted input by",
           std::sqrt(sum / double(n)), worst, n, std::min(a.size(), b.size()));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "files") == 0)
        return files(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "correct") == 0)
    {
        Signal x;
        double rate = 0.0;
        if (!load(argv[2], x, rate))
            return 1;
        return wavfile::writeFloatMono(argv[3], correct(x, rate, 0.0, true), uint32_t(rate)) ? 0
                                                                                           : 1;
    }
    if (argc >= 3 && strcmp(argv[1], "hnrtrack") == 0)
    {
        Signal x;
        double rate = 0.0;
        if (!load(argv[2], x, rate))
            return 1;
        int k = 0;
        HarmonicityOptions options;
        if (argc >= 4)
            options.minPitchHz = atof(argv[3]);
        if (!(options.minPitchHz >= 20.0 && options.minPitchHz <= 1000.0))
            return 2;
        for (const HarmonicityFrame& f : harmonicityTrack(x.data(), x.size(), rate, options))
            printf("%5.2f:%5.1f%s", f.timeSeconds, f.voiced ? f.hnrDb : -99.0,
                   ++k % 8 == 0 ? "\n" : "  ");
        printf("\n");
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "hnr") == 0)
    {
        for (int i = 2; i < argc; ++i)
        {
            Signal x;
            double rate = 0.0;
            if (!load(argv[i], x, rate))
                return 1;
            printf("%.2f\n", hnr(x, rate));
        }
        return 0;
    }
    if (argc >= 2 && (strcmp(argv[1], "table") == 0 || strcmp(argv[1], "tone") == 0 ||
                      strcmp(argv[1], "shifter") == 0 || strcmp(argv[1], "transients") == 0 ||
                      strcmp(argv[1], "vibrato") == 0))
    {
        Settings s;
        for (int i = 2; i + 1 < argc; i += 2)
        {
            if (strcmp(argv[i], "--rate") == 0)
                s.rate = atof(argv[i + 1]);
            else if (strcmp(argv[i], "--shift") == 0)
                s.shift = atof(argv[i + 1]);
            else if (strcmp(argv[i], "--hz") == 0)
                s.hz = atof(argv[i + 1]);
            else if (strcmp(argv[i], "--only") == 0)
                s.only = atoi(argv[i + 1]);
            else if (strcmp(argv[i], "--frame") == 0)
                s.frame = atoi(argv[i + 1]);
            else if (strcmp(argv[i], "--vowel") == 0)
                s.vowel = atoi(argv[i + 1]) != 0;
            else if (strcmp(argv[i], "--track") == 0)
                s.printTrack = atoi(argv[i + 1]) != 0;
            else if (strcmp(argv[i], "--wav") == 0)
                s.wavFolder = argv[i + 1];
            else if (strcmp(argv[i], "--correction") == 0)
                s.correction = atof(argv[i + 1]);
        }
        if (!(s.rate >= 8000.0 && s.rate <= 384000.0) || !(s.hz > 20.0))
        {
            fprintf(stderr, "rate 8000 .. 384000 Hz, tone above 20 Hz\n");
            return 2;
        }
        if (strcmp(argv[1], "shifter") == 0)
            return shifterOnly(s);
        if (strcmp(argv[1], "transients") == 0)
            return transients(s);
        if (strcmp(argv[1], "vibrato") == 0)
        {
            if (!(s.correction >= 0.0 && s.correction <= 100.0))
                return 2;
            if (s.hz == Settings().hz)
                s.hz = 120.0;
            return vibrato(s);
        }
        return strcmp(argv[1], "table") == 0 ? table(s) : tone(s);
    }
    fprintf(stderr, "usage: %s files <in.wav> <out.wav> | hnr <file.wav>... | table [--rate Hz] "
                    "[--shift st] [--wav folder] | tone [--rate Hz] [--hz Hz] | vibrato "
                    "[--rate Hz] [--shift st] [--hz Hz] [--correction %%] (see the source for "
                    "the rest)\n",
            argv[0]);
    return 2;
}
