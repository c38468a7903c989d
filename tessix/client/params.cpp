/*
 * Implements the parameter family. The base `Parameter` holds owned copies of the name and label,
 * a listener list under its own mutex, a count of the user's edit gestures, and forwarding to the
 * client's host command. Each subclass stores one plain value under the base mutex and maps it to
 * and from a normalized position. Host writes enter through `setFromHost`, which drops non-finite
 * values and anything that arrives during a gesture. Editor writes go through each subclass's GUI
 * setter, which stores the value and re-reads the normalized position under the lock, then reports
 * it to the host and the listeners. The float subclasses differ only in their
 * `toNormalized`/`fromNormalized` curves, while the integer, enum and bool parameters round or
 * threshold the position.
 */
#include "tessix/client/params.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tessix/client/client.h"
#include "tessix/core/binrange.h"
#include "tessix/core/heap.h"

namespace tessix {

namespace {

// Makes a heap copy of text including its terminator, with null taken as an empty string. The
// owner releases it with free.
char* duplicateText(const char* text) noexcept
{
    if (text == nullptr)
        text = "";
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(safeMalloc(n));
    memcpy(copy, text, n);
    return copy;
}

// Clamps x into [lo, hi]. NaN fails both tests and is returned unchanged.
double clampTo(double x, double lo, double hi) noexcept
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

} // namespace

//
// Parameter
//

Parameter::Parameter(int index, const char* name, const char* label) noexcept
    : index_(index)
    , name_(duplicateText(name))
    , label_(duplicateText(label))
{
    // Both mutexes are initialized in the constructor, before any other thread can reach the
    // parameter.
    mutex_.lazyThreadSafeInitialization();
    listenerMutex_.lazyThreadSafeInitialization();
}

Parameter::~Parameter()
{
    free(name_);
    free(label_);
}

template <class Call> void Parameter::notifyListeners(Call call) noexcept
{
    // Held while calling, so a concurrent add cannot move the storage under us and a
    // concurrent remove returns only once its listener is no longer being called. The length
    // is re-read each step: a listener may remove itself (same thread, recursive lock).
    MutexLock lock(listenerMutex_);
    for (size_t i = 0; i < listeners_.length(); ++i)
        call(listeners_[i]);
}

void Parameter::addListener(IParameterListener* listener) noexcept
{
    MutexLock lock(listenerMutex_);
    // Duplicates are not checked: a listener added twice is called twice, and each removeListener
    // call removes one copy.
    listeners_.pushBack(listener);
}

void Parameter::removeListener(IParameterListener* listener) noexcept
{
    MutexLock lock(listenerMutex_);
    for (size_t i = 0; i < listeners_.length(); ++i)
    {
        if (listeners_[i] == listener)
        {
            // Swap-with-last removal does not keep the listeners' order, and only the first match
            // is removed.
            listeners_.removeAndReplaceWithLast(i);
            return;
        }
    }
}

int Parameter::numListeners() noexcept
{
    MutexLock lock(listenerMutex_);
    return static_cast<int>(listeners_.length());
}

const char* Parameter::name() const noexcept
{
    return name_;
}

const char* Parameter::label() const noexcept
{
    return label_;
}

int Parameter::index() const noexcept
{
    return index_;
}

bool Parameter::isAutomatable() const noexcept
{
    return automatable_.load(std::memory_order_relaxed);
}

Parameter* Parameter::nonAutomatable() noexcept
{
    // Returns this so the call can be chained onto a newly built parameter.
    automatable_.store(false, std::memory_order_relaxed);
    return this;
}

void Parameter::setFromHost(double normalized) noexcept
{
    if (!std::isfinite(normalized))
        return;
    // The user's drag wins over the host until the gesture ends.
    if (editCount_.load(std::memory_order_acquire) > 0)
        return;
    // Listeners hear of every accepted host value, even one equal to the stored value.
    setNormalized(normalized);
    notifyParameterChanged();
}

double Parameter::getForHost() noexcept
{
    return getNormalized();
}

void Parameter::toDisplayN(char* buffer, int size) noexcept
{
    toStringN(buffer, size);
}

void Parameter::beginParamEdit() noexcept
{
    // Gestures nest, so two begins need two ends before setFromHost accepts host values again.
    editCount_.fetch_add(1, std::memory_order_acq_rel);
    if (IHostCommand* host = hostCommand())
        host->beginParamEdit(index_);
    notifyListeners([this](IParameterListener* l) { l->onBeginParameterEdit(this); });
}

void Parameter::endParamEdit() noexcept
{
    // An end without a begin would leave the count negative and let the host fight the
    // next drag; ignore it.
    if (editCount_.load(std::memory_order_acquire) <= 0)
        return;
    // The host and the listeners hear of the end before the count drops, so a host write they
    // trigger from it is still refused.
    if (IHostCommand* host = hostCommand())
        host->endParamEdit(index_);
    notifyListeners([this](IParameterListener* l) { l->onEndParameterEdit(this); });
    // A compare-exchange loop that stops at 0 means a concurrent end that already took the count
    // to 0 cannot push it below.
    int32_t count = editCount_.load(std::memory_order_acquire);
    while (count > 0 &&
           !editCount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
    {
    }
}

void Parameter::beginParamHover() noexcept
{
    notifyListeners([this](IParameterListener* l) { l->onBeginParameterHover(this); });
}

void Parameter::endParamHover() noexcept
{
    notifyListeners([this](IParameterListener* l) { l->onEndParameterHover(this); });
}

void Parameter::notifyParameterChanged() noexcept
{
    notifyListeners([this](IParameterListener* l) { l->onParameterChanged(this); });
}

IHostCommand* Parameter::hostCommand() const noexcept
{
    // Null when no client has been set or the client has no host command.
    return client_ != nullptr ? client_->hostCommand() : nullptr;
}

void Parameter::publishEditorChange(double normalized) noexcept
{
    // The host receives the value as a float, and listeners are notified after the host.
    if (IHostCommand* host = hostCommand())
        host->paramAutomate(index_, static_cast<float>(normalized));
    notifyParameterChanged();
}

bool Parameter::sanitizeNormalized(double& normalized) noexcept
{
    // Non-finite input is refused so that no NaN or infinity reaches a stored value.
    if (!std::isfinite(normalized))
        return false;
    normalized = clamp01(normalized);
    return true;
}

void Parameter::copyText(const char* text, char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    // Passing the text through %s keeps any percent sign in it literal, and snprintf cuts it to
    // size - 1 characters.
    snprintf(buffer, static_cast<size_t>(size), "%s", text);
}

bool Parameter::parseNumber(const char* text, bool allowFloat, double& number) noexcept
{
    if (text == nullptr)
        return false;
    // Measure without reading further than one character past the limit.
    size_t length = strnlen(text, kMaxParsedTextLength + 1);
    // Text longer than the limit is refused rather than cut, so a long string cannot parse as its
    // prefix.
    if (length > static_cast<size_t>(kMaxParsedTextLength))
        return false;
    char copy[kMaxParsedTextLength + 1];
    memcpy(copy, text, length);
    copy[length] = '\0';
    // This returns true whatever the parser makes of the text; number holds the parser's result.
    number = stb__clex_parse_number_literal(copy, nullptr, nullptr, allowFloat);
    return true;
}

//
// FloatParameter
//

FloatParameter::FloatParameter(int index, const char* name, const char* label, double min,
                               double max, double defaultValue) noexcept
    : Parameter(index, name, label)
    , value_(defaultValue)
    , min_(min)
    , max_(max)
    , default_(defaultValue)
{
}

void FloatParameter::storeValue(double plain) noexcept
{
    // Stores the plain value as given; whether it is clamped to [min, max] is up to the caller.
    MutexLock lock(mutex());
    value_.exchange(plain, std::memory_order_acq_rel);
}

double FloatParameter::lockedValue() noexcept
{
    MutexLock lock(mutex());
    return value_.load(std::memory_order_acquire);
}

double FloatParameter::getNormalized() noexcept
{
    return toNormalized(lockedValue());
}

double FloatParameter::getNormalizedDefault() noexcept
{
    return toNormalized(default_);
}

void FloatParameter::setNormalized(double normalized) noexcept
{
    if (!sanitizeNormalized(normalized))
        return;
    storeValue(fromNormalized(normalized));
}

void FloatParameter::setFromGUINormalized(double normalized) noexcept
{
    if (!sanitizeNormalized(normalized))
        return;
    // The plain value is clamped to [min, max] before it is stored; e.g. a linear 0..10 parameter
    // at 0.25 stores 2.5.
    double plain = clampTo(fromNormalized(normalized), min_, max_);
    double newNormalized;
    {
        // Store and re-read share one lock, re-entered by storeValue and lockedValue, so the
        // reported value is the one this call stored.
        MutexLock lock(mutex());
        storeValue(plain);
        newNormalized = getNormalized();
    }
    // The host and the listeners are told after the lock is released.
    publishEditorChange(newNormalized);
}

void FloatParameter::setDisplayDecimals(int digits) noexcept
{
    // Digits are clamped so one character holds them; e.g. 12 becomes '9' and -1 becomes '0'.
    if (digits < 0)
        digits = 0;
    if (digits > 9)
        digits = 9;
    // Overwrites one character of the format that toStringN and stringFromNormalizedValue use.
    format_[3] = static_cast<char>('0' + digits);
}

void FloatParameter::toStringN(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    snprintf(buffer, static_cast<size_t>(size), format_, lockedValue());
}

void FloatParameter::stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    // Formats the plain value that a normalized position maps to, without storing it; out-of-range
    // input is clamped first.
    snprintf(buffer, static_cast<size_t>(size), format_, fromNormalized(clamp01(normalized)));
}

bool FloatParameter::normalizedValueFromString(const char* text, double& normalized) noexcept
{
    // On failure normalized stays NaN, which the setters refuse through sanitizeNormalized.
    normalized = NAN;
    double number;
    if (!parseNumber(text, true, number))
        return false;
    // The parsed number is in plain units and goes through the subclass curve; e.g. 5 on a linear
    // 0..10 parameter gives 0.5.
    normalized = clamp01(toNormalized(number));
    return true;
}

//
// LinearFloatParameter
//

LinearFloatParameter::LinearFloatParameter(int index, const char* name, const char* label,
                                           double min, double max, double defaultValue) noexcept
    : FloatParameter(index, name, label, min, max, defaultValue)
{
}

double LinearFloatParameter::toNormalized(double plain) const noexcept
{
    double range = maxValue() - minValue();
    // A zero or non-finite range (min equal to max, or an infinite bound) maps every value to 0
    // instead of dividing.
    if (range == 0 || !std::isfinite(range))
        return 0;
    return clamp01((plain - minValue()) / range);
}

double LinearFloatParameter::fromNormalized(double normalized) const noexcept
{
    // E.g. min 20, max 220 and normalized 0.5 give 120; the clamp keeps rounding from leaving
    // [min, max].
    double v = minValue() + normalized * (maxValue() - minValue());
    return clampTo(v, minValue(), maxValue());
}

//
// LogFloatParameter
//

LogFloatParameter::LogFloatParameter(int index, const char* name, const char* label, double min,
                                     double max, double defaultValue) noexcept
    : FloatParameter(index, name, label, min, max, defaultValue)
{
}

double LogFloatParameter::toNormalized(double plain) const noexcept
{
    // The curve is ln(plain/min) / ln(max/min), so 632.5 on 20..20000 gives about 0.5. A zero or
    // non-finite denominator, from equal bounds or a zero min, gives 0.
    long double denominator = std::log(static_cast<long double>(maxValue()) / minValue());
    if (denominator == 0 || !std::isfinite(denominator))
        return 0;
    // ln of 0 or of a negative ratio gives -inf or NaN, which clamp to 0.
    long double result = std::log(static_cast<long double>(plain) / minValue()) / denominator;
    return clamp01(static_cast<double>(result));
}

double LogFloatParameter::fromNormalized(double normalized) const noexcept
{
    constexpr double kLog2e = 1.4426950408889634;
    // This is the inverse curve, min * (max/min)^normalized, computed as exp2 of the natural log
    // times log2(e); e.g. 0.5 on 20..20000 gives about 632.
    return minValue() * std::exp2(normalized * std::log(maxValue() / minValue()) * kLog2e);
}

//
// GainParameter
//

namespace {

constexpr double kDbToLog = 0.11512925464970228; // ln(10) / 20
constexpr double kLogToDb = 8.685889638065037;   // 20 / ln(10)

} // namespace

GainParameter::GainParameter(int index, const char* name, double maxDb, double defaultDb,
                             double shape) noexcept
    : FloatParameter(index, name, "dB", -std::numeric_limits<double>::infinity(), maxDb, defaultDb)
    , shape_(shape)
{
    // Decibel values are shown with one decimal.
    setDisplayDecimals(1);
}

double GainParameter::toNormalized(double plain) const noexcept
{
    // Compares amplitudes: the value's linear gain over the maximum's, raised to 1/shape. E.g.
    // with max 0 dB and shape 1, -6.02 dB gives about 0.5, and minus infinity gives 0.
    double ratio = std::exp(plain * kDbToLog) / std::exp(maxValue() * kDbToLog);
    return clamp01(std::pow(ratio, 1.0 / shape_));
}

// This is the inverse: the maximum's amplitude times normalized^shape, back in decibels; e.g. max
// 0, shape 1 and 0.5 give about -6.02 dB.
double GainParameter::fromNormalized(double normalized) const noexcept
{
    // Normalized 0 gives ln(0): minus infinity decibels.
    return kLogToDb * std::log(std::exp(maxValue() * kDbToLog) * std::pow(normalized, shape_));
}

//
// PowFloatParameter
//

PowFloatParameter::PowFloatParameter(int index, const char* name, const char* label, double min,
                                     double max, double defaultValue, double shape) noexcept
    : FloatParameter(index, name, label, min, max, defaultValue)
    , shape_(shape)
{
}

double PowFloatParameter::toNormalized(double plain) const noexcept
{
    double range = maxValue() - minValue();
    if (range == 0 || !std::isfinite(range))
        return 0;
    // The linear position is raised to 1/shape; e.g. on 0..100 with shape 2, plain 25 gives
    // sqrt(0.25) = 0.5.
    return clamp01(std::pow(clamp01((plain - minValue()) / range), 1.0 / shape_));
}

double PowFloatParameter::fromNormalized(double normalized) const noexcept
{
    // This is the inverse: with shape 2, 0.5 on 0..100 gives 25.
    double v = minValue() + (maxValue() - minValue()) * std::pow(normalized, shape_);
    return clampTo(v, minValue(), maxValue());
}

//
// IntegerParameter
//

IntegerParameter::IntegerParameter(int index, const char* name, const char* label, int min, int max,
                                   int defaultValue) noexcept
    : Parameter(index, name, label)
    , min_(min)
    , max_(max < min ? min : max)
{
    // A max below min was already raised to min, and the default is clamped into [min, max]; e.g.
    // 0..4 with default 9 gives 4.
    default_ = defaultValue < min_ ? min_ : (defaultValue > max_ ? max_ : defaultValue);
    value_.store(default_, std::memory_order_relaxed);
}

double IntegerParameter::toNormalized(int value) const noexcept
{
    // The range is computed in double so that max - min cannot overflow int, and a single-value
    // range maps to 0.
    double range = static_cast<double>(max_) - static_cast<double>(min_);
    if (range <= 0)
        return 0;
    return clamp01((static_cast<double>(value) - min_) / range);
}

int IntegerParameter::fromNormalized(double normalized) const noexcept
{
    // E.g. on 0..4, 0.6 gives 2.4, which rounds to 2, and 0.625 gives 2.5, which rounds to 3.
    double product = min_ + (static_cast<double>(max_) - min_) * normalized;
    // Halves round away from zero. NaN never reaches the conversion: it gives min.
    double rounded = product >= 0 ? product + 0.5 : product - 0.5;
    if (!(rounded >= min_))
        return min_;
    if (rounded > max_)
        return max_;
    // Both bounds are checked before the cast, so the truncated value fits in int.
    return static_cast<int>(std::trunc(rounded));
}

int IntegerParameter::lockedValue() noexcept
{
    MutexLock lock(mutex());
    return value_.load(std::memory_order_acquire);
}

double IntegerParameter::getNormalized() noexcept
{
    return toNormalized(lockedValue());
}

double IntegerParameter::getNormalizedDefault() noexcept
{
    return toNormalized(default_);
}

void IntegerParameter::setNormalized(double normalized) noexcept
{
    if (!sanitizeNormalized(normalized))
        return;
    // The value is snapped to a whole step before the lock is taken.
    int v = fromNormalized(normalized);
    MutexLock lock(mutex());
    value_.exchange(v, std::memory_order_acq_rel);
}

void IntegerParameter::setFromGUINormalized(double normalized) noexcept
{
    if (!sanitizeNormalized(normalized))
        return;
    int v = fromNormalized(normalized);
    double newNormalized;
    {
        MutexLock lock(mutex());
        value_.exchange(v, std::memory_order_acq_rel);
        // The re-read gives the snapped position, so 0.6 on 0..4 is reported to the host as 0.5.
        newNormalized = getNormalized();
    }
    publishEditorChange(newNormalized);
}

void IntegerParameter::toStringN(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    snprintf(buffer, static_cast<size_t>(size), "%d", lockedValue());
}

void IntegerParameter::stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    // Shows the integer that a normalized position would snap to, without storing it.
    snprintf(buffer, static_cast<size_t>(size), "%d", fromNormalized(clamp01(normalized)));
}

bool IntegerParameter::normalizedValueFromString(const char* text, double& normalized) noexcept
{
    normalized = NAN;
    double number;
    if (!parseNumber(text, false, number))
        return false;
    double range = static_cast<double>(max_) - static_cast<double>(min_);
    // Maps linearly without rounding; e.g. 3 on 0..4 gives 0.75.
    normalized = range > 0 ? clamp01((number - min_) / range) : 0;
    return true;
}

//
// EnumParameter
//

EnumParameter::EnumParameter(int index, const char* name, const char* label,
                             const char* const* valueNames, int numValueNames,
                             int defaultValue) noexcept
    : IntegerParameter(index, name, label, 0, numValueNames > 0 ? numValueNames - 1 : 0,
                       defaultValue)
{
    // A null valueNames copies no names, and valueName then gives an empty string for every index.
    for (int i = 0; i < numValueNames && valueNames != nullptr; ++i)
        valueNames_.pushBack(duplicateText(valueNames[i]));
}

EnumParameter::~EnumParameter()
{
    for (char* text : valueNames_)
        free(text);
}

const char* EnumParameter::valueName(int i) const noexcept
{
    // An out-of-range index gives an empty string instead of reading past the list.
    if (i < 0 || i >= numValueNames())
        return "";
    return valueNames_[static_cast<size_t>(i)];
}

void EnumParameter::toStringN(char* buffer, int size) noexcept
{
    copyText(valueName(lockedValue()), buffer, size);
}

void EnumParameter::stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept
{
    copyText(valueName(fromNormalized(clamp01(normalized))), buffer, size);
}

bool EnumParameter::normalizedValueFromString(const char* text, double& normalized) noexcept
{
    normalized = NAN;
    if (text == nullptr)
        return false;
    for (int i = 0; i < numValueNames(); ++i)
    {
        // The match is exact and case-sensitive, and the first one wins, so a repeated name
        // selects its lower index.
        if (strcmp(text, valueNames_[static_cast<size_t>(i)]) == 0)
        {
            // E.g. the third of five names (i = 2) gives 2/4 = 0.5.
            normalized = toNormalized(i);
            return true;
        }
    }
    return false;
}

//
// BoolParameter
//

BoolParameter::BoolParameter(int index, const char* name, const char* label,
                             bool defaultValue) noexcept
    : Parameter(index, name, label)
    , value_(defaultValue)
    , default_(defaultValue)
{
}

double BoolParameter::getNormalized() noexcept
{
    MutexLock lock(mutex());
    return value_.load(std::memory_order_acquire) ? 1.0 : 0.0;
}

double BoolParameter::getNormalizedDefault() noexcept
{
    return default_ ? 1.0 : 0.0;
}

void BoolParameter::setNormalized(double normalized) noexcept
{
    if (!sanitizeNormalized(normalized))
        return;
    MutexLock lock(mutex());
    // The threshold is 0.5: 0.5 turns the value on and 0.49 turns it off.
    value_.exchange(normalized >= 0.5, std::memory_order_acq_rel);
}

void BoolParameter::toggleFromGUI() noexcept
{
    double newNormalized;
    {
        MutexLock lock(mutex());
        // Reading and flipping under one lock keeps two toggles from both flipping from the same
        // state.
        bool current = value_.load(std::memory_order_acquire);
        value_.exchange(!current, std::memory_order_acq_rel);
        newNormalized = getNormalized();
    }
    publishEditorChange(newNormalized);
}

void BoolParameter::toStringN(char* buffer, int size) noexcept
{
    bool on;
    {
        MutexLock lock(mutex());
        on = value_.load(std::memory_order_acquire);
    }
    // Only the flag is read under the lock; the copy happens outside it.
    copyText(on ? "yes" : "no", buffer, size);
}

void BoolParameter::stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept
{
    // Uses the same 0.5 threshold as setNormalized.
    copyText(clamp01(normalized) >= 0.5 ? "yes" : "no", buffer, size);
}

bool BoolParameter::normalizedValueFromString(const char* text, double& normalized) noexcept
{
    normalized = NAN;
    if (text == nullptr)
        return false;
    // Only the exact strings that toStringN produces are accepted; any other text, including other
    // letter case, is refused.
    if (strcmp(text, "yes") == 0)
        normalized = 1.0;
    else if (strcmp(text, "no") == 0)
        normalized = 0.0;
    else
        return false;
    return true;
}

} // namespace tessix
