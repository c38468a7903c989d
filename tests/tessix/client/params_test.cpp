/*
 * Tests the parameter types of TestClient's base set (linear, logarithmic and power floats,
 * integers, enums and bools) along one path: a normalized value in 0..1 maps to a plain value, to
 * text, and back. Tables pin the mappings, the parsing of text and the cutting of text to fit a
 * buffer. Other tests check that non-finite input is ignored, that degenerate ranges give 0, that
 * edit gestures nest and block host updates, and that listeners run in list order and may remove
 * themselves. EventLog records host and listener calls as strings so their order can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "testclient.h"

using namespace tessix;
using namespace tessix::test;

namespace {

// `size` may be smaller than the 64-character buffer to exercise cutting, but never larger.
std::string display(Parameter* p, int size = 64)
{
    char buffer[64];
    p->toStringN(buffer, size);
    return buffer;
}

std::string displayOf(Parameter* p, double normalized, int size = 64)
{
    char buffer[64];
    p->stringFromNormalizedValue(normalized, buffer, size);
    return buffer;
}

// Tries the concrete types in turn; anything else is taken to be a BoolParameter.
double plainValue(Parameter* p)
{
    if (auto* f = dynamic_cast<FloatParameter*>(p))
        return f->value();
    if (auto* i = dynamic_cast<IntegerParameter*>(p))
        return i->value();
    return static_cast<BoolParameter*>(p)->value() ? 1.0 : 0.0;
}

// Normalized -> plain value, text, and the normalized value read back.
struct MappingCase
{
    int param;
    double normalized;
    double plain;
    const char* text;
    double normalizedBack;
};

const double kInf = INFINITY;

const MappingCase kMappingCases[] = {
    {kShift, 0.5, 0.0, "0.00", 0.5},
    {kShift, 0.0, -12.0, "-12.00", 0.0},
    {kShift, 1.0, 12.0, "12.00", 1.0},
    {kShift, 0.75, 6.0, "6.00", 0.75},
    {kReference, 0.0, 415.0, "415.00", 0.0},
    {kReference, 1.0, 466.0, "466.00", 1.0},
    {kReference, 0.5, 439.76129888838557, "439.76", 0.5},
    {kLevel, 0.0, -kInf, "-inf", 0.0},
    {kLevel, 1.0, 6.0, "6.0", 1.0},
    {kLevel, 0.5, 6.0 + 40.0 * -0.30102999566398120, "-6.0", 0.5},
    {kOctave, 0.25, -1, "-1", 0.0}, // -0.5 rounds away from zero
    {kOctave, 0.75, 1, "1", 1.0},   // 0.5 rounds to 1
    {kOctave, 0.5, 0, "0", 0.5},
    {kOctave, 0.24, -1, "-1", 0.0},
    {kOctave, 0.26, 0, "0", 0.5},
    {kEnable, 0.5, 1, "yes", 1.0},
    {kEnable, 0.49, 0, "no", 0.0},
    {kEnable, 1.0, 1, "yes", 1.0},
    {kMode, 0.0, 0, "Soft", 0.0},
    {kMode, 0.5, 1, "Hard", 0.5},
    {kMode, 0.74, 1, "Hard", 0.5},
    {kMode, 0.75, 2, "Off", 1.0},
    {kCurve, 0.5, 25.0, "25.00", 0.5},
    {kCurve, 0.1, 1.0, "1.00", 0.1},
    {kCurve, 1.0, 100.0, "100.00", 1.0},
    {kSteps, 0.35, 4, "4", 0.4}, // 3.5 rounds to 4
    {kSteps, 0.34, 3, "3", 0.3},
};

class ParameterMapping : public ::testing::TestWithParam<MappingCase>
{
};

} // namespace

TEST_P(ParameterMapping, NormalizedToPlainTextAndBack)
{
    const MappingCase& c = GetParam();
    TestClient client;
    Parameter* p = client.param(c.param);
    p->setNormalized(c.normalized);
    // -inf minus -inf is NaN, which no tolerance accepts, so infinite expectations are compared
    // exactly.
    if (std::isinf(c.plain))
        EXPECT_EQ(plainValue(p), c.plain);
    else
        EXPECT_NEAR(plainValue(p), c.plain, 1e-6 * (1 + std::fabs(c.plain)));
    EXPECT_EQ(display(p), c.text);
    // The text of a normalized value is the text the value shows once set.
    EXPECT_EQ(displayOf(p, c.normalized), c.text);
    EXPECT_NEAR(p->getNormalized(), c.normalizedBack, 1e-9);
    // The host is given the same normalized value the parameter reports.
    EXPECT_EQ(p->getForHost(), p->getNormalized());
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterMapping, ::testing::ValuesIn(kMappingCases));

namespace {

// Plain -> normalized for the decimal mappings, including values out of range and NaN.
struct ToNormalizedCase
{
    int param;
    double plain;
    double normalized;
};

// Worked in long double so the expected default, about 0.5047, is exact to the 1e-15 checked
// below; it is where 440 lies on the log scale from 415 to 466.
const double kRefDefault =
    static_cast<double>(std::log(440.0L / 415.0L) / std::log(466.0L / 415.0L));

// Out-of-range plain values clamp to 0 or 1, and NaN maps to 0; kLevel runs its mapping backwards,
// so 0 dB gives √(10^(-6/20)) and anything from +6 dB up gives 1.
const ToNormalizedCase kToNormalizedCases[] = {
    {kShift, 0.0, 0.5},
    {kShift, -20.0, 0.0},
    {kShift, 20.0, 1.0},
    {kShift, NAN, 0.0},
    {kReference, 440.0, kRefDefault},
    {kReference, 0.0, 0.0},
    {kReference, -5.0, 0.0},
    {kReference, 1e9, 1.0},
    {kLevel, 0.0, 0.70794578438413791}, // (10^(-6/20))^(1/2)
    {kLevel, -kInf, 0.0},
    {kLevel, kInf, 1.0},
    {kLevel, 6.0, 1.0},
    {kLevel, 100.0, 1.0},
    {kLevel, NAN, 0.0},
    {kCurve, 25.0, 0.5},
    {kCurve, 100.0, 1.0},
    {kCurve, -1.0, 0.0},
};

} // namespace

TEST(FloatParameter, ToNormalizedTable)
{
    TestClient client;
    for (const ToNormalizedCase& c : kToNormalizedCases)
    {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " plain " << c.plain);
        auto* p = static_cast<FloatParameter*>(client.param(c.param));
        EXPECT_NEAR(p->toNormalized(c.plain), c.normalized, 1e-12);
    }
    EXPECT_NEAR(client.param(kReference)->getNormalizedDefault(), 0.5047, 1e-4);
    EXPECT_NEAR(client.param(kReference)->getNormalizedDefault(), kRefDefault, 1e-15);
}

namespace {

struct ParseCase
{
    int param;
    std::string text;
    bool ok;
    double normalized; // NaN when !ok
};

std::vector<ParseCase> parseCases()
{
    // Number parsing takes the leading number and ignores the rest; no number reads as 0, and the
    // result is clamped (1e1 → 10 → 22/24 for kShift, 2.7 → 2 for the integers). Text of 128 or
    // more characters is refused. Enum and bool names must match exactly, case and length
    // included.
    return {
        {kShift, "6", true, 0.75},
        {kShift, "6 st", true, 0.75},
        {kShift, "1e1", true, 22.0 / 24.0},
        {kShift, "-12.0", true, 0.0},
        {kShift, "abc", true, 0.5}, // no number reads as 0
        {kShift, "", true, 0.5},
        {kShift, "99e999", true, 1.0},
        {kShift, std::string(127, '0'), true, 0.5},
        {kShift, "6" + std::string(127, ' '), false, NAN}, // 128 characters
        {kShift, std::string(128, '1'), false, NAN},
        {kReference, "440", true, kRefDefault},
        {kReference, "hello", true, 0.0},
        {kLevel, "0", true, 0.70794578438413791},
        {kLevel, "6", true, 1.0},
        {kLevel, "-200", true, std::sqrt(1e-10 * 0.5011872336272722)},
        {kOctave, "2.7", true, 1.0}, // reads 2, clamped
        {kOctave, "0", true, 0.5},
        {kOctave, "-1", true, 0.0},
        {kOctave, "x", true, 0.5},
        {kSteps, "2.7", true, 0.2},
        {kSteps, "99999999999", true, 1.0},
        {kSteps, "-99999999999", true, 0.0},
        {kMode, "Hard", true, 0.5},
        {kMode, "Off", true, 1.0},
        {kMode, "Soft", true, 0.0},
        {kMode, "hard", false, NAN},
        {kMode, "Of", false, NAN},
        {kMode, "Offf", false, NAN},
        {kMode, "", false, NAN},
        {kEnable, "yes", true, 1.0},
        {kEnable, "no", true, 0.0},
        {kEnable, "Yes", false, NAN},
        {kEnable, "yes ", false, NAN},
        {kEnable, "", false, NAN},
    };
}

} // namespace

TEST(Parameter, ParsingTable)
{
    TestClient client;
    for (const ParseCase& c : parseCases())
    {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " text \"" << c.text << "\"");
        // Starts at 123 so the checks below show the output is written on both paths, with NaN on
        // refusal.
        double normalized = 123.0;
        EXPECT_EQ(client.param(c.param)->normalizedValueFromString(c.text.c_str(), normalized),
                  c.ok);
        if (c.ok)
            EXPECT_NEAR(normalized, c.normalized, 1e-12);
        else
            EXPECT_TRUE(std::isnan(normalized));
    }
    // A null text is refused by every base parameter, and NaN is still written.
    for (int i = 0; i < kNumBaseParams; ++i)
    {
        double normalized = 0;
        EXPECT_FALSE(client.param(i)->normalizedValueFromString(nullptr, normalized));
        EXPECT_TRUE(std::isnan(normalized));
    }
}

TEST(Parameter, TextsTooLongForTheBufferAreCutAndTerminated)
{
    TestClient client;
    char buffer[8];
    struct Case
    {
        int param;
        int size;
        const char* text;
    };
    client.param(kShift)->setNormalized(0.0); // -12.00
    client.param(kLevel)->setNormalized(0.0); // -inf
    // `size` counts the terminator, so size 3 keeps two characters (-12.00 → -1, -inf → -i) and
    // size 1 leaves an empty string; the rows without a set-up value show their defaults.
    const Case cases[] = {
        {kShift, 3, "-1"}, {kShift, 1, ""},  {kLevel, 3, "-i"}, {kMode, 3, "Ha"},
        {kEnable, 2, "y"}, {kOctave, 1, ""}, {kSteps, 2, "3"},  {kCurve, 4, "25."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " size " << c.size);
        memset(buffer, 'X', sizeof buffer);
        client.param(c.param)->toStringN(buffer, c.size);
        EXPECT_STREQ(buffer, c.text);
        memset(buffer, 'X', sizeof buffer);
        client.param(c.param)->toDisplayN(buffer, c.size);
        EXPECT_STREQ(buffer, c.text);
        // Nothing at all is written for an empty buffer.
        memset(buffer, 'X', sizeof buffer);
        client.param(c.param)->toStringN(buffer, 0);
        client.param(c.param)->stringFromNormalizedValue(0.5, buffer, 0);
        EXPECT_EQ(buffer[0], 'X');
    }
    memset(buffer, 'X', sizeof buffer);
    client.param(kMode)->stringFromNormalizedValue(1.0, buffer, 2);
    // Text for a given normalized value is cut the same way: 1.0 selects Off, which size 2 cuts to
    // O.
    EXPECT_STREQ(buffer, "O");
}

TEST(FloatParameter, DisplayDecimalsReplaceTheDigitAfterThePoint)
{
    TestClient client;
    auto* shift = static_cast<FloatParameter*>(client.param(kShift));
    shift->setNormalized(0.75); // 6
    // setDisplayDecimals rewrites the precision of a '%2.Nf' format, clamped to 0..9, so -1 gives
    // 0 and 12 gives 9; the width of 2 pads 6 to " 6" when no decimals are shown.
    shift->setDisplayDecimals(0);
    EXPECT_STREQ(shift->displayFormat(), "%2.0f");
    EXPECT_EQ(display(shift), " 6");
    shift->setDisplayDecimals(3);
    EXPECT_EQ(display(shift), "6.000");
    shift->setDisplayDecimals(12);
    EXPECT_STREQ(shift->displayFormat(), "%2.9f");
    shift->setDisplayDecimals(-1);
    EXPECT_STREQ(shift->displayFormat(), "%2.0f");
    EXPECT_STREQ(static_cast<FloatParameter*>(client.param(kLevel))->displayFormat(), "%2.1f");
}

TEST(Parameter, NonFiniteNormalizedValuesAreIgnoredAndOthersClamped)
{
    TestClient client;
    EventLog log;
    for (int i = 0; i < kNumBaseParams; ++i)
    {
        SCOPED_TRACE(i);
        Parameter* p = client.param(i);
        p->addListener(&log);
        // Set to a value inside the range so that `before` would show any disturbance by the bad
        // inputs.
        p->setNormalized(0.5);
        double before = p->getNormalized();
        for (double bad : {static_cast<double>(NAN), kInf, -kInf})
        {
            // All three entry points drop NaN and ±inf without notifying anyone.
            p->setFromHost(bad);
            p->setNormalized(bad);
            client.setParameterFromHost(i, static_cast<float>(bad));
            EXPECT_EQ(p->getNormalized(), before);
        }
        EXPECT_TRUE(log.events.empty());
        // NaN in a text request shows the minimum instead of reaching an integer conversion.
        EXPECT_EQ(displayOf(p, NAN), displayOf(p, 0.0));
        EXPECT_EQ(displayOf(p, 7.0), displayOf(p, 1.0));

        // Finite values out of range are clamped; each of these two calls logs one change per
        // parameter, and the log is cleared for the next parameter.
        p->setFromHost(1.5);
        EXPECT_NEAR(p->getNormalized(), 1.0, 1e-12);
        p->setFromHost(-0.5);
        EXPECT_NEAR(p->getNormalized(), 0.0, 1e-12);
        EXPECT_EQ(log.events.size(), 2u);
        log.events.clear();
    }
}

TEST(Parameter, DegenerateRangesGiveZeroNotNaN)
{
    // Ranges with no width (minimum equal to maximum, an integer built from 7, 3, 1, and an enum
    // with no names) must report normalized 0 rather than NaN.
    LinearFloatParameter linear(0, "Flat", "", 5.0, 5.0, 5.0);
    LogFloatParameter log(1, "FlatLog", "", 10.0, 10.0, 10.0);
    PowFloatParameter pow(2, "FlatPow", "", 3.0, 3.0, 3.0, 2.0);
    IntegerParameter integer(3, "FlatInt", "", 4, 4, 4);
    IntegerParameter inverted(4, "Inverted", "", 7, 3, 1);
    EnumParameter empty(5, "Empty", "", nullptr, 0, 0);
    Parameter* all[] = {&linear, &log, &pow, &integer, &inverted, &empty};
    for (Parameter* p : all)
    {
        SCOPED_TRACE(p->name());
        EXPECT_EQ(p->getNormalized(), 0.0);
        EXPECT_EQ(p->getNormalizedDefault(), 0.0);
        p->setFromHost(0.7);
        EXPECT_EQ(p->getNormalized(), 0.0);
        double normalized = -1;
        p->normalizedValueFromString("3", normalized);
        // This check accepts both 0 and NaN, since the empty enum refuses "3".
        EXPECT_FALSE(normalized > 0 || normalized < 0); // 0 (or NaN for the empty enum)
        char buffer[16];
        // The result goes unchecked: the call only has to return for a NaN input.
        p->stringFromNormalizedValue(NAN, buffer, sizeof buffer);
    }
    EXPECT_EQ(linear.value(), 5.0);
    EXPECT_EQ(integer.value(), 4);
    EXPECT_EQ(inverted.value(), 7);
    EXPECT_EQ(inverted.maxValue(), 7);
    EXPECT_EQ(display(&empty), "");
}

TEST(Parameter, GestureIgnoresHostValuesAndNests)
{
    TestClient client;
    EventLog log;
    client.setHostCommand(&log);
    auto* shift = static_cast<FloatParameter*>(client.param(kShift));
    shift->addListener(&log);

    // While editCount is above zero, host writes through setFromHost and setParameterFromHost are
    // dropped, but the editor's own setter still applies (0.75 → 6).
    shift->beginParamEdit();
    EXPECT_EQ(shift->editCount(), 1);
    shift->setFromHost(1.0);
    client.setParameterFromHost(kShift, 1.0f);
    EXPECT_EQ(shift->value(), 0.0);

    shift->setFromGUINormalized(0.75);
    EXPECT_EQ(shift->value(), 6.0);

    // Gestures nest: each begin and end is reported to the host and the listeners, and only the
    // outer end, which brings the count back to 0, lets host values in again (-12 at 0.0).
    shift->beginParamEdit(); // a second, overlapping gesture
    shift->endParamEdit();
    shift->setFromHost(0.0);
    EXPECT_EQ(shift->value(), 6.0);
    shift->endParamEdit();
    EXPECT_EQ(shift->editCount(), 0);

    shift->setFromHost(0.0);
    EXPECT_EQ(shift->value(), -12.0);

    // Each begin logs host.begin then beginEdit, each editor set logs host.automate then changed,
    // and each end logs host.end then endEdit; the last changed is the host write after the
    // gesture.
    const std::vector<std::string> expected = {
        "host.begin 0", "beginEdit 0",  "host.automate 0 0.7500",
        "changed 0",    "host.begin 0", "beginEdit 0",
        "host.end 0",   "endEdit 0",    "host.end 0",
        "endEdit 0",    "changed 0",
    };
    EXPECT_EQ(log.events, expected);
}

TEST(Parameter, EndWithoutBeginIsIgnored)
{
    TestClient client;
    EventLog log;
    client.setHostCommand(&log);
    Parameter* p = client.param(kShift);
    p->addListener(&log);
    // An unmatched end must not push the count below zero; otherwise the begin below would bring
    // it back to 0, and the host write would replace the default of 0.5.
    p->endParamEdit();
    EXPECT_EQ(p->editCount(), 0);
    EXPECT_TRUE(log.events.empty());
    p->beginParamEdit();
    p->setFromHost(1.0);
    EXPECT_EQ(p->getNormalized(), 0.5);
}

TEST(Parameter, EditorSettersTellTheHostThenTheListeners)
{
    TestClient client;
    EventLog log;
    client.setHostCommand(&log);
    for (int i = 0; i < kNumBaseParams; ++i)
        client.param(i)->addListener(&log);

    static_cast<IntegerParameter*>(client.param(kOctave))->setFromGUINormalized(0.8);
    static_cast<BoolParameter*>(client.param(kEnable))->toggleFromGUI();
    static_cast<BoolParameter*>(client.param(kEnable))->toggleFromGUI();
    static_cast<FloatParameter*>(client.param(kLevel))->setFromGUINormalized(0.0);
    static_cast<IntegerParameter*>(client.param(kMode))->setFromGUINormalized(0.0);
    static_cast<FloatParameter*>(client.param(kShift))->setFromGUINormalized(NAN);
    client.param(kCurve)->beginParamHover();
    client.param(kCurve)->endParamHover();

    // kOctave at 0.8 is 1.6, which rounds to 1 and is sent to the host as 1.0; kEnable starts
    // true, so its toggles send 0 then 1; the NaN for kShift sends nothing; hovering reaches only
    // the listeners.
    const std::vector<std::string> expected = {
        "host.automate 3 1.0000", "changed 3", "host.automate 4 0.0000", "changed 4",
        "host.automate 4 1.0000", "changed 4", "host.automate 2 0.0000", "changed 2",
        "host.automate 5 0.0000", "changed 5", "beginHover 6",           "endHover 6",
    };
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(static_cast<FloatParameter*>(client.param(kLevel))->value(), -kInf);
    EXPECT_EQ(display(client.param(kLevel)), "-inf");
}

TEST(Parameter, EditorSettersWorkWithoutAHostCommand)
{
    // This parameter belongs to no client, so there is no host to tell, yet the editor calls still
    // set its value.
    LinearFloatParameter p(0, "Alone", "", 0.0, 10.0, 1.0);
    p.beginParamEdit();
    p.setFromGUINormalized(0.5);
    p.endParamEdit();
    EXPECT_EQ(p.value(), 5.0);
    EXPECT_EQ(p.client(), nullptr);
}

namespace {

// Appends its id to a shared vector on each change and ignores the other callbacks, so call order
// can be read back.
struct CountingListener : IParameterListener
{
    explicit CountingListener(std::vector<int>* order, int id)
        : order(order)
        , id(id)
    {
    }
    void onParameterChanged(Parameter*) override { order->push_back(id); }
    void onBeginParameterEdit(Parameter*) override {}
    void onEndParameterEdit(Parameter*) override {}
    void onBeginParameterHover(Parameter*) override {}
    void onEndParameterHover(Parameter*) override {}
    std::vector<int>* order;
    int id;
};

// Removes itself from inside the change callback, while the parameter is notifying its listeners.
struct SelfRemovingListener : CountingListener
{
    using CountingListener::CountingListener;
    void onParameterChanged(Parameter* p) override
    {
        CountingListener::onParameterChanged(p);
        p->removeListener(this);
    }
};

} // namespace

TEST(Parameter, ListenersAreCalledInListOrderAndRemovalMovesTheLast)
{
    TestClient client;
    Parameter* p = client.param(kShift);
    std::vector<int> order;
    CountingListener a(&order, 1), b(&order, 2), c(&order, 3), unknown(&order, 9);
    p->addListener(&a);
    p->addListener(&b);
    p->addListener(&c);
    p->addListener(&b); // duplicates are kept
    p->setFromHost(0.1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 2}));

    order.clear();
    p->removeListener(&a); // the last entry (b) takes its place
    p->removeListener(&unknown);
    EXPECT_EQ(p->numListeners(), 3);
    // [a, b, c, b] with a removed becomes [b, b, c], and removing a listener that was never added
    // changes nothing.
    p->setFromHost(0.2);
    EXPECT_EQ(order, (std::vector<int>{2, 2, 3}));
}

TEST(Parameter, AListenerMayRemoveItselfWhileBeingCalled)
{
    TestClient client;
    Parameter* p = client.param(kShift);
    std::vector<int> order;
    SelfRemovingListener once(&order, 1);
    CountingListener always(&order, 2);
    p->addListener(&once);
    p->addListener(&always);
    // The first change removes `once` during the notification; it is never called again, and
    // `always` stays as the only listener.
    p->setFromHost(0.1);
    p->setFromHost(0.2);
    EXPECT_EQ(p->numListeners(), 1);
    EXPECT_EQ(order.back(), 2);
    EXPECT_EQ(std::count(order.begin(), order.end(), 1), 1);
}

TEST(Parameter, NamesLabelsAndFlags)
{
    TestClient client;
    Parameter* level = client.param(kLevel);
    EXPECT_STREQ(level->name(), "Level");
    EXPECT_STREQ(level->label(), "dB");
    EXPECT_EQ(level->index(), kLevel);
    EXPECT_EQ(level->client(), &client);
    EXPECT_TRUE(level->isAutomatable());
    // nonAutomatable clears the flag and returns the parameter itself, so the call can be chained.
    EXPECT_EQ(level->nonAutomatable(), level);
    EXPECT_FALSE(level->isAutomatable());
    EXPECT_FALSE(level->isDiscrete());
    EXPECT_TRUE(client.param(kOctave)->isDiscrete());
    EXPECT_TRUE(client.param(kMode)->isDiscrete());
    EXPECT_TRUE(client.param(kEnable)->isDiscrete());
    EXPECT_STREQ(static_cast<EnumParameter*>(client.param(kMode))->valueName(2), "Off");
    // An index past the last name gives an empty string.
    EXPECT_STREQ(static_cast<EnumParameter*>(client.param(kMode))->valueName(3), "");
}
