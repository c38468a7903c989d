#pragma once
/// Parameters: every value a host can automate or an editor can change. A parameter holds a
/// plain value (a decimal number, an integer or a flag) and maps it to and from a normalized
/// value in [0, 1], the only form hosts, presets and the state chunk see. It writes and parses
/// the value's text, tells its listeners about changes, gestures and hover, and turns editor
/// gestures into the host's begin / automate / end calls.
///
/// Threads: values are stored under the parameter's own recursive mutex and every store is an
/// atomic exchange, so the audio thread may read `value()` without the lock. Listeners live in
/// a list guarded by a second recursive mutex that is also held while they are called: adding
/// or removing a listener never races a notification, and once `removeListener` has returned
/// the listener is not called again.
///
/// Bad input: a normalized value that is not finite is ignored by every setter; finite values
/// are clamped to [0, 1] before mapping; an empty range maps to 0; no NaN reaches an integer
/// conversion.

#include <atomic>
#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/vec.h"

namespace tessix {

class Client;
class IHostCommand;
class Parameter;

/// Observer of a parameter. Called on whatever thread caused the event (the audio thread for
/// host changes in some formats), with the parameter's listener lock held: keep it short and
/// never block (mark something dirty, set a flag).
class IParameterListener
{
public:
    virtual ~IParameterListener() = default;
    /// The value changed (from the host, a preset, the state chunk or the editor).
    virtual void onParameterChanged(Parameter* sender) = 0;
    /// An editor gesture began.
    virtual void onBeginParameterEdit(Parameter* sender) = 0;
    /// An editor gesture ended.
    virtual void onEndParameterEdit(Parameter* sender) = 0;
    /// The mouse started hovering a widget of this parameter.
    virtual void onBeginParameterHover(Parameter* sender) = 0;
    /// The mouse stopped hovering it.
    virtual void onEndParameterHover(Parameter* sender) = 0;
};

/// Base of every parameter. Created in the plug-in's `buildParameters` (with `mallocNew`) and
/// owned by the client, which sets its `client()` and destroys it.
class Parameter
{
public:
    /// Longest text `normalizedValueFromString` accepts.
    static constexpr int kMaxParsedTextLength = 127;

    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    virtual ~Parameter();

    /// Appends a listener (duplicates are not checked). [any-thread, allocates]
    virtual void addListener(IParameterListener* listener) noexcept;
    /// Removes the first entry equal to `listener`, if any; list order is not kept. Waits for
    /// a notification running on another thread to end. [any-thread]
    virtual void removeListener(IParameterListener* listener) noexcept;
    /// The name shown to the user, e.g. "Lead Gain". [any-thread]
    virtual const char* name() const noexcept;
    /// The unit, e.g. "dB"; may be empty. [any-thread]
    virtual const char* label() const noexcept;
    /// Position in the client's parameter list. [any-thread]
    virtual int index() const noexcept;
    /// True unless `nonAutomatable` was called. [any-thread]
    virtual bool isAutomatable() const noexcept;
    /// Marks the parameter as not automatable and returns it. [main-thread]
    virtual Parameter* nonAutomatable() noexcept;
    /// Sets the value from the host and tells the listeners; the host is not told back.
    /// Ignored while an editor gesture is open and for a non-finite value. [any-thread]
    virtual void setFromHost(double normalized) noexcept;
    /// The normalized value for the host. [any-thread]
    virtual double getForHost() noexcept;
    /// Display text of the current value, without the label. [any-thread]
    virtual void toDisplayN(char* buffer, int size) noexcept;
    /// Opens an editor gesture: host values are ignored until the matching end. [ui-thread]
    virtual void beginParamEdit() noexcept;
    /// Closes an editor gesture (an end without a begin is ignored). [ui-thread]
    virtual void endParamEdit() noexcept;
    /// The mouse entered a widget of this parameter. [ui-thread]
    virtual void beginParamHover() noexcept;
    /// The mouse left it. [ui-thread]
    virtual void endParamHover() noexcept;
    /// The current value, normalized to [0, 1]. [any-thread]
    virtual double getNormalized() noexcept = 0;
    /// The default value, normalized. [any-thread]
    virtual double getNormalizedDefault() noexcept = 0;
    /// Text of the plain value that `normalized` stands for (clamped to [0, 1]; NaN as 0),
    /// zero-terminated within `size` bytes; nothing is written when `size` < 1. [any-thread]
    virtual void stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept = 0;
    /// Parses a typed value; on success `normalized` receives it and the result is true,
    /// otherwise `normalized` is NaN. [any-thread]
    virtual bool normalizedValueFromString(const char* text, double& normalized) noexcept = 0;
    /// True for integer, enumerated and on/off parameters. [any-thread]
    virtual bool isDiscrete() const noexcept = 0;
    /// Maps the normalized value (non-finite ignored, else clamped) to the plain value and
    /// stores it; tells nobody. [any-thread]
    virtual void setNormalized(double normalized) noexcept = 0;
    /// Text of the current value, zero-terminated within `size` bytes. [any-thread]
    virtual void toStringN(char* buffer, int size) noexcept = 0;

    /// The owning client; null until the client has taken the parameter. [any-thread]
    Client* client() const noexcept { return client_; }
    /// The recursive mutex that guards the value. [any-thread]
    UncheckedMutex& mutex() noexcept { return mutex_; }
    /// Number of open editor gestures. [any-thread]
    int editCount() const noexcept { return editCount_.load(std::memory_order_acquire); }
    /// Number of listeners. [any-thread]
    int numListeners() noexcept;

    /// [0, 1] with NaN as 0. [any-thread]
    static double clamp01(double x) noexcept { return x > 0 ? (x < 1 ? x : 1) : 0; }

protected:
    /// `name` and `label` are copied. [main-thread, allocates]
    Parameter(int index, const char* name, const char* label) noexcept;

    /// Clamps a finite `normalized` to [0, 1] and returns true; false when it is not finite.
    static bool sanitizeNormalized(double& normalized) noexcept;
    /// Copies `text` into `buffer` like "%s", zero-terminated within `size` bytes.
    static void copyText(const char* text, char* buffer, int size) noexcept;
    /// Parses `text` as a number, or returns false when it is null or too long.
    static bool parseNumber(const char* text, bool allowFloat, double& number) noexcept;

    /// The binding's host command, or null when there is none yet.
    IHostCommand* hostCommand() const noexcept;
    /// Tells the host and the listeners about an editor change, with `normalized` the new
    /// value; call it without holding the value mutex.
    void publishEditorChange(double normalized) noexcept;

    void notifyParameterChanged() noexcept;

private:
    friend class Client;

    template <class Call> void notifyListeners(Call call) noexcept;

    Client* client_ = nullptr;
    int32_t index_;
    char* name_;
    char* label_;
    std::atomic<bool> automatable_{true};
    Vec<IParameterListener*> listeners_;
    std::atomic<int32_t> editCount_{0};
    UncheckedMutex mutex_;
    UncheckedMutex listenerMutex_;
};

/// A parameter with a decimal value in [min, max]; subclasses give the mapping. The text is
/// the value printed with a printf format, "%2.2f" unless changed.
class FloatParameter : public Parameter
{
public:
    double getNormalized() noexcept override;
    double getNormalizedDefault() noexcept override;
    void stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept override;
    /// Reads a decimal number (fraction and exponent allowed, trailing text ignored; no
    /// number reads as 0). False only for a null text or one longer than 127 characters.
    bool normalizedValueFromString(const char* text, double& normalized) noexcept override;
    bool isDiscrete() const noexcept override { return false; }
    void setNormalized(double normalized) noexcept override;
    void toStringN(char* buffer, int size) noexcept override;

    /// Plain value -> normalized value in [0, 1] (NaN maps to 0). [any-thread]
    virtual double toNormalized(double plain) const noexcept = 0;
    /// Normalized value in [0, 1] -> plain value. [any-thread]
    virtual double fromNormalized(double normalized) const noexcept = 0;

    /// Sets the value from the editor (clamped to [min, max]), then tells the host
    /// (`paramAutomate`) and the listeners. Wrap calls in `beginParamEdit`/`endParamEdit`.
    /// A non-finite value is ignored. [ui-thread]
    void setFromGUINormalized(double normalized) noexcept;
    /// Uses `digits` (0 to 9) decimals in the display format. [main-thread]
    void setDisplayDecimals(int digits) noexcept;

    /// The plain value, read without the lock (a whole value, never torn). [any-thread]
    double value() const noexcept { return value_.load(std::memory_order_acquire); }
    double minValue() const noexcept { return min_; }
    double maxValue() const noexcept { return max_; }
    double defaultValue() const noexcept { return default_; }
    /// The printf format of the displayed value.
    const char* displayFormat() const noexcept { return format_; }

protected:
    FloatParameter(int index, const char* name, const char* label, double min, double max,
                   double defaultValue) noexcept;

    /// Stores a plain value under the mutex.
    void storeValue(double plain) noexcept;
    /// The plain value read under the mutex.
    double lockedValue() noexcept;

private:
    std::atomic<double> value_;
    double min_;
    double max_;
    double default_;
    char format_[6] = {'%', '2', '.', '2', 'f', '\0'};
};

/// Linear mapping: normalized = (value - min) / (max - min).
class LinearFloatParameter : public FloatParameter
{
public:
    /// [main-thread, allocates]
    LinearFloatParameter(int index, const char* name, const char* label, double min, double max,
                         double defaultValue) noexcept;
    double toNormalized(double plain) const noexcept override;
    double fromNormalized(double normalized) const noexcept override;
};

/// Logarithmic mapping for ranges with 0 < min < max: normalized = ln(value / min) /
/// ln(max / min).
class LogFloatParameter : public FloatParameter
{
public:
    /// [main-thread, allocates]
    LogFloatParameter(int index, const char* name, const char* label, double min, double max,
                      double defaultValue) noexcept;
    double toNormalized(double plain) const noexcept override;
    double fromNormalized(double normalized) const noexcept override;
};

/// A level in decibels from minus infinity to `maxDb`, label "dB", display "%2.1f" (minus
/// infinity shows as "-inf"). normalized = (10^((value - maxDb) / 20))^(1 / shape), so
/// normalized 0 is minus infinity and 1 is `maxDb`.
class GainParameter : public FloatParameter
{
public:
    /// [main-thread, allocates]
    GainParameter(int index, const char* name, double maxDb, double defaultDb,
                  double shape = 2.0) noexcept;
    double toNormalized(double plain) const noexcept override;
    double fromNormalized(double normalized) const noexcept override;
    double shape() const noexcept { return shape_; }

private:
    double shape_;
};

/// Power-curve mapping: normalized = ((value - min) / (max - min))^(1 / shape).
class PowFloatParameter : public FloatParameter
{
public:
    /// [main-thread, allocates]
    PowFloatParameter(int index, const char* name, const char* label, double min, double max,
                      double defaultValue, double shape) noexcept;
    double toNormalized(double plain) const noexcept override;
    double fromNormalized(double normalized) const noexcept override;
    double shape() const noexcept { return shape_; }

private:
    double shape_;
};

/// A whole number in [min, max]; normalized values round half away from zero. Text "%d".
class IntegerParameter : public Parameter
{
public:
    /// `max` below `min` is raised to `min`; the default is clamped to the range.
    /// [main-thread, allocates]
    IntegerParameter(int index, const char* name, const char* label, int min, int max,
                     int defaultValue) noexcept;

    double getNormalized() noexcept override;
    double getNormalizedDefault() noexcept override;
    void stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept override;
    /// Reads a whole number ("2.7" reads as 2; no number reads as 0). False only for a null
    /// text or one longer than 127 characters.
    bool normalizedValueFromString(const char* text, double& normalized) noexcept override;
    bool isDiscrete() const noexcept override { return true; }
    void setNormalized(double normalized) noexcept override;
    void toStringN(char* buffer, int size) noexcept override;

    /// Sets the value from the editor, then tells the host and the listeners. A non-finite
    /// value is ignored. [ui-thread]
    void setFromGUINormalized(double normalized) noexcept;

    /// Value -> normalized value in [0, 1]. [any-thread]
    double toNormalized(int value) const noexcept;
    /// Normalized value -> value: round(min + (max - min) x n), clamped. [any-thread]
    int fromNormalized(double normalized) const noexcept;

    /// The value, read without the lock. [any-thread]
    int value() const noexcept { return value_.load(std::memory_order_acquire); }
    int minValue() const noexcept { return min_; }
    int maxValue() const noexcept { return max_; }
    int defaultValue() const noexcept { return default_; }

protected:
    /// The value read under the mutex.
    int lockedValue() noexcept;

private:
    std::atomic<int32_t> value_;
    int32_t min_;
    int32_t max_;
    int32_t default_;
};

/// One of a list of named values; the value indexes the names. Text is the name; parsing
/// takes an exact (case-sensitive) name.
class EnumParameter : public IntegerParameter
{
public:
    /// The names are copied. [main-thread, allocates]
    EnumParameter(int index, const char* name, const char* label, const char* const* valueNames,
                  int numValueNames, int defaultValue) noexcept;
    ~EnumParameter() override;

    void stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept override;
    bool normalizedValueFromString(const char* text, double& normalized) noexcept override;
    void toStringN(char* buffer, int size) noexcept override;

    int numValueNames() const noexcept { return static_cast<int>(valueNames_.length()); }
    /// The name of value `i`, or "" when there is none. [any-thread]
    const char* valueName(int i) const noexcept;

private:
    Vec<char*> valueNames_;
};

/// An on/off switch: normalized 1 is on, 0 off (on from 0.5). Text "yes" / "no".
class BoolParameter : public Parameter
{
public:
    /// [main-thread, allocates]
    BoolParameter(int index, const char* name, const char* label, bool defaultValue) noexcept;

    double getNormalized() noexcept override;
    double getNormalizedDefault() noexcept override;
    void stringFromNormalizedValue(double normalized, char* buffer, int size) noexcept override;
    /// Exactly "yes" (1.0) or "no" (0.0); anything else is false.
    bool normalizedValueFromString(const char* text, double& normalized) noexcept override;
    bool isDiscrete() const noexcept override { return true; }
    void setNormalized(double normalized) noexcept override;
    void toStringN(char* buffer, int size) noexcept override;

    /// Flips the value from the editor, then tells the host and the listeners. [ui-thread]
    void toggleFromGUI() noexcept;

    /// The value, read without the lock. [any-thread]
    bool value() const noexcept { return value_.load(std::memory_order_acquire); }
    bool defaultValue() const noexcept { return default_; }

private:
    std::atomic<bool> value_;
    bool default_;
};

} // namespace tessix
