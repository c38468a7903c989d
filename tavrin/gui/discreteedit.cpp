/*
 * Reads and writes integer and on/off parameters by whole value, choosing the path by the
 * parameter's dynamic type; editDiscreteFromGUI wraps the setter in a begin/end edit gesture.
 */
#include "tavrin/gui/discreteedit.h"

#include "tessix/client/params.h"

namespace tavrin
{

void setDiscreteFromGUI(tessix::Parameter* parameter, int value) noexcept
{
    if (auto* i = dynamic_cast<tessix::IntegerParameter*>(parameter))
    {
        // Clamping first keeps the normalized form inside the parameter's range; for example,
        // range 0..3 with value 7 becomes 3.
        const int clamped = value < i->minValue()   ? i->minValue()
                            : value > i->maxValue() ? i->maxValue()
                                                    : value;
        // The integer mapping rounds to the nearest whole value, so the normalized form of a
        // whole value in range lands on it exactly.
        i->setFromGUINormalized(i->toNormalized(clamped));
    }
    else if (auto* b = dynamic_cast<tessix::BoolParameter*>(parameter))
    {
        // Toggling only on a mismatch makes a request for the value already held a no-op.
        if (b->value() != (value != 0))
            b->toggleFromGUI();
    }
}

void editDiscreteFromGUI(tessix::Parameter* parameter, int value) noexcept
{
    if (parameter == nullptr)
        return;
    parameter->beginParamEdit();
    setDiscreteFromGUI(parameter, value);
    parameter->endParamEdit();
}

int discreteValue(tessix::Parameter* parameter) noexcept
{
    if (auto* i = dynamic_cast<tessix::IntegerParameter*>(parameter))
        return i->value();
    if (auto* b = dynamic_cast<tessix::BoolParameter*>(parameter))
        return b->value() ? 1 : 0;
    return 0;
}

long long integerValueCount(const tessix::IntegerParameter& parameter) noexcept
{
    // Widening to long long before subtracting keeps a full int range, such as INT_MIN..INT_MAX,
    // from overflowing.
    const long long count = static_cast<long long>(parameter.maxValue()) - parameter.minValue() + 1;
    return count < 1 ? 1 : count;
}

} // namespace tavrin
