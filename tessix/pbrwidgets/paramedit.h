#pragma once
/// Editor-side changes of a parameter of any kind, for the widgets that edit one: a widget
/// holds a `Parameter*` and may be bound to a decimal, an integer or an on/off parameter, but
/// each kind has its own editor setter. These helpers pick the right one.
///
/// Every helper changes the value only; the caller wraps it in the gesture
/// (`beginParamEdit` ... `endParamEdit`) unless the helper says it opens one itself.
/// [ui-thread]

namespace tessix
{

class Parameter;

/// Sets `parameter` from the editor to `normalized`: `setFromGUINormalized` of a
/// `FloatParameter` or `IntegerParameter`; a `BoolParameter` toggles when the value is on the
/// other side of 0.5. The host hears `paramAutomate` and the listeners `onParameterChanged`.
/// A non-finite value, a null parameter or another kind change nothing.
void setParameterFromGUI(Parameter* parameter, double normalized) noexcept;

/// Resets `parameter` to its default inside its own gesture: `beginParamEdit`, the default
/// (already inside the range) through `setParameterFromGUI`, `endParamEdit`. A null parameter
/// does nothing.
void resetParameterFromGUI(Parameter* parameter) noexcept;

} // namespace tessix
