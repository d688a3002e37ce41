#include "api/natives/text_engine/ScriptTextJustifier.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/ScriptEastAsianJustifier.h"
#include "api/natives/text_engine/ScriptSpaceJustifier.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

vm::String* ScriptTextJustifier::locale()
{
    return core()->newStringUTF16(locale_.data(), int32_t(locale_.size()));
}

void ScriptTextJustifier::setLocale(vm::String* value)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("locale"));
    if (value->length() < 2)
        toplevel()->throwArgumentError(2004);
    locale_ = ScriptText::unitsOf(value);
}

vm::String* ScriptTextJustifier::lineJustification()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::lineJustification, lineJustification_);
}

void ScriptTextJustifier::setLineJustification(vm::String* value)
{
    lineJustification_ = TextEngineWords::code(toplevel(), value, TextEngineWords::lineJustification, "lineJustification");
}

void ScriptSpaceJustifier::setMinimumSpacing(double value)
{
    if (value < 0 || value > optimum_)
        toplevel()->throwArgumentError(2004);
    minimum_ = value;
}

void ScriptSpaceJustifier::setOptimumSpacing(double value)
{
    if (value < minimum_ || value > maximum_)
        toplevel()->throwArgumentError(2004);
    optimum_ = value;
}

void ScriptSpaceJustifier::setMaximumSpacing(double value)
{
    if (value < optimum_)
        toplevel()->throwArgumentError(2004);
    maximum_ = value;
}

void ScriptSpaceJustifier::cloneSpacing(vm::VMObject* source)
{
    auto* from = static_cast<ScriptSpaceJustifier*>(source);
    minimum_ = from->minimum_;
    optimum_ = from->optimum_;
    maximum_ = from->maximum_;
}

vm::String* ScriptEastAsianJustifier::justificationStyle()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::justificationStyle, style_);
}

void ScriptEastAsianJustifier::setJustificationStyle(vm::String* value)
{
    style_ = TextEngineWords::code(toplevel(), value, TextEngineWords::justificationStyle, "justificationStyle");
}

} // namespace api
