#pragma once
/// Editor-side changes of whole-number and on/off parameters by value rather than by position,
/// for the private widgets that pick one item of a list (radio sets, drop-downs, conditions).

namespace tessix
{
class Parameter;
class IntegerParameter;
class BoolParameter;
} // namespace tessix

namespace tavrin
{

/// Sets `parameter` from the editor to `value`, clamped to its range: stored under its lock,
/// the host told (`paramAutomate`) and then every listener, as `setFromGUINormalized` does.
/// An `IntegerParameter` takes the clamped value; a `BoolParameter` takes `value != 0`
/// (a value it already holds changes nothing); a null parameter or another kind does nothing.
/// The caller wraps the call in the gesture. [ui-thread]
void setDiscreteFromGUI(tessix::Parameter* parameter, int value) noexcept;

/// One whole gesture (`beginParamEdit`, `setDiscreteFromGUI`, `endParamEdit`). [ui-thread]
void editDiscreteFromGUI(tessix::Parameter* parameter, int value) noexcept;

/// The value of an integer parameter, or 0 / 1 for an on/off one; 0 for null or another kind.
/// [any-thread]
int discreteValue(tessix::Parameter* parameter) noexcept;

/// The number of whole values of `parameter` (max - min + 1, at least 1), computed without
/// overflow. [any-thread]
long long integerValueCount(const tessix::IntegerParameter& parameter) noexcept;

} // namespace tavrin
