/*
 * Applies an editor-side change through the setter of the parameter's concrete kind, chosen by
 * dynamic_cast, and wraps a reset to the default in a begin/end edit gesture.
 */
#include "tessix/pbrwidgets/paramedit.h"

#include <cmath>

#include "tessix/client/params.h"

namespace tessix
{

void setParameterFromGUI(Parameter* parameter, double normalized) noexcept
{
    if (parameter == nullptr || !std::isfinite(normalized))
        return;
    if (auto* f = dynamic_cast<FloatParameter*>(parameter))
        f->setFromGUINormalized(normalized);
    else if (auto* i = dynamic_cast<IntegerParameter*>(parameter))
        i->setFromGUINormalized(normalized);
    else if (auto* b = dynamic_cast<BoolParameter*>(parameter))
    {
        // 0.5 and above counts as on; e.g. 0.7 toggles an off parameter and leaves an on one as it
        // is.
        if (b->value() != (normalized >= 0.5))
            b->toggleFromGUI();
    }
}

void resetParameterFromGUI(Parameter* parameter) noexcept
{
    if (parameter == nullptr)
        return;
    parameter->beginParamEdit();
    setParameterFromGUI(parameter, parameter->getNormalizedDefault());
    parameter->endParamEdit();
}

} // namespace tessix
