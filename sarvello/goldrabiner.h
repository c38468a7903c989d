#pragma once
/// Time-domain pitch detector after Gold and Rabiner's parallel processing method.
///
/// The input is band-limited to the voice's fundamental region (two 103.6 Hz high-pass and three
/// 750 Hz low-pass sections). Six measurements taken at the signal's peaks and valleys (peak
/// height, peak-to-valley, peak-to-previous-peak and their valley counterparts) each drive a
/// pulse-train period estimator with a decaying threshold and a blanking time. Whenever one of
/// them fires, a coincidence vote over the six estimators' last three periods (and their sums)
/// picks the period that most estimators agree on, favouring shorter periods, and turns the
/// strength of the agreement into a confidence between 0 and 1.

namespace sarvello
{

/// The band-limited detector and its period vote. One instance per detected signal; it holds no
/// buffers, so neither `initialize` nor the per-sample path allocates.
class GoldRabiner
{
public:
    /// Number of pulse-train estimators, and of rows of the vote matrix.
    static constexpr int kNumEstimators = 6;
    /// Fills the vote matrix for an estimator that has not fired yet: far from every period.
    static constexpr float kAbstainingPeriod = -1e6f;
    /// Shortest and longest period that the detector reports, in seconds (1568 Hz and 40 Hz).
    static constexpr float kMinPeriod = 0.0006377551f;
    static constexpr float kMaxPeriod = 0.025f;
    /// The period that every estimator history starts from, in seconds.
    static constexpr float kInitialPeriod = 0.007f;
    /// Sample rates outside this range are treated as the nearest bound, and a non-finite rate
    /// as 44.1 kHz (the supported range is 8 kHz to 384 kHz; the margin above keeps unusual host
    /// rates working).
    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;

    GoldRabiner() noexcept = default;
    GoldRabiner(const GoldRabiner&) = delete;
    GoldRabiner& operator=(const GoldRabiner&) = delete;

    /// Designs the filters for `sampleRate` (Hz), clears every estimator and sets the largest
    /// block `nextBuffer` takes at once to `maxFrames` (negative counts as 0; with 0 it writes
    /// nothing). The rate is limited as above. [audio-thread]
    void initialize(float sampleRate, int maxFrames) noexcept;

    /// Detects `frames` samples of `input`: for each sample, `voiced` (whether the detector has
    /// seen enough of a signal to vote), `period` (seconds, within [kMinPeriod, kMaxPeriod]) and
    /// `confidence` (0 .. 1, smoothed with a 1 ms time constant). Output arrays hold `frames`
    /// entries and may not alias the input. Blocks longer than `maxFrames` are processed in
    /// pieces (the result does not depend on the block size). Non-finite input samples count as
    /// 0, so NaN or Inf never enters the state.
    /// [audio-thread]
    void nextBuffer(const float* input, bool* voiced, float* period, float* confidence,
                    int frames) noexcept;

    /// One step of the peak/valley measurements, the estimators and the vote, on an already
    /// band-limited sample `x`. Writes the decided period (seconds) and the unsmoothed confidence
    /// and returns the voiced flag. Without an estimator firing on this sample the outputs are the
    /// last decided values. [audio-thread]
    bool nextSample(float x, float& period, float& confidence) noexcept;

    /// The vote score of candidate period `candidate` (seconds) against a 36-entry vote matrix:
    /// the best over four windows (3, 6, 9 and 12 % of the candidate) of the number of entries
    /// within the window, less the window's bias (2, 3, 6, 8), less 352 x candidate. [any-thread]
    static float scoreCandidate(const float* matrix, float candidate) noexcept;

    /// The vote over a 36-entry matrix whose first row holds the six candidates (each
    /// estimator's current period): returns the index of the candidate with the highest
    /// `scoreCandidate`, the lowest index on equal scores, and stores that score in `bestScore`.
    /// [any-thread]
    static int voteWinner(const float* matrix, float& bestScore) noexcept;

    /// Confidence of a winning score: 0 at 3 or less, 1 at 5 or more, linear between.
    /// [any-thread]
    static float confidenceFromScore(float score) noexcept;

    /// The last decided period (seconds) and unsmoothed confidence. [audio-thread]
    float lastPeriod() const noexcept { return period_; }
    float lastConfidence() const noexcept { return confidence_; }
    /// The rate the detector was designed for (after clamping). [audio-thread]
    float sampleRate() const noexcept { return sampleRate_; }

private:
    /// Estimators live in lanes (structure of arrays), padded to two groups of four, so that
    /// the per-sample threshold decay and firing test run on all six at once. The last two
    /// lanes never fire (their measurement and threshold stay 0).
    static constexpr int kLanes = 8;

    /// One second-order section's memory (direct form I).
    struct SectionMemory
    {
        double x1, x2, y1, y2;
    };

    /// Second-order coefficients shared by several sections.
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    struct Lanes;

    void processPiece(const float* input, bool* voiced, float* period, float* confidence,
                      int frames) noexcept;
    void bandLimit(const float* input, float* output, int frames) noexcept;
    bool step(float x, Lanes& lanes) noexcept;
    void fireEstimators(Lanes& lanes, const float* measurements, const int* fire) noexcept;
    void vote() noexcept;

    // Extremum state: 0 undecided, 1 rising, 2 falling.
    int extremumState_ = 0;
    float previous_ = 0.0f;
    float lastPeak_ = 0.0f;
    float lastValley_ = 0.0f;
    float period_ = kInitialPeriod;
    float confidence_ = 0.0f;
    float sampleRate_ = 44100.0f;
    Coefficients highPass_{1.0, 0.0, 0.0, 0.0, 0.0};
    SectionMemory highPassMemory_[2] = {};
    Coefficients lowPass_{1.0, 0.0, 0.0, 0.0, 0.0};
    SectionMemory lowPassMemory_[3] = {};
    // Per estimator: seconds since its last firing, its decaying threshold, the per-sample
    // decay factor and the blanking time (seconds) after a firing.
    float elapsed_[kLanes] = {};
    float threshold_[kLanes] = {};
    float decay_[kLanes] = {};
    float blanking_[kLanes] = {};
    // Per estimator: the smoothed period and the two before it (seconds), and whether it has
    // fired since initialize.
    float smoothedPeriod_[kNumEstimators] = {};
    float previousPeriod_[kNumEstimators] = {};
    float periodBefore_[kNumEstimators] = {};
    bool fired_[kNumEstimators] = {};
    bool voiced_ = false; // estimators 1 to 4 have all fired
    float dt_ = 1.0f / 44100.0f;
    float smoothedConfidence_ = 0.0f;
    float confidenceCoefficient_ = 1.0f;
    float voteMatrix_[kNumEstimators * kNumEstimators] = {};
    int maxFrames_ = 0;
};

} // namespace sarvello
