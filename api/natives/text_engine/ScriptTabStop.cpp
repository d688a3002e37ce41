#include "api/natives/text_engine/ScriptTabStop.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

vm::String* ScriptTabStop::alignment()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::tabAlignment, alignment_);
}

const char* ScriptTabStop::alignmentName() const
{
    static const char* const kNames[] = {"start", "center", "end", "decimal"};
    return kNames[alignment_ & 3];
}

void ScriptTabStop::setAlignment(vm::String* value)
{
    alignment_ = TextEngineWords::code(toplevel(), value, TextEngineWords::tabAlignment, "alignment");
}

void ScriptTabStop::setPosition(double value)
{
    if (value < 0)
        toplevel()->throwArgumentError(2004);
    position_ = value;
}

vm::String* ScriptTabStop::decimalAlignmentToken()
{
    return core()->newStringUTF16(token_.data(), int32_t(token_.size()));
}

void ScriptTabStop::setDecimalAlignmentToken(vm::String* value)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("decimalAlignmentToken"));
    token_ = ScriptText::unitsOf(value);
}

} // namespace api
