#include "api/natives/text_engine/ScriptGraphicElement.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "text/natives/TextBlockObject.h"

namespace api {

ScriptGraphicElement::~ScriptGraphicElement()
{
    gc::RCObject::clearSlot(&graphic_);
}

const std::u16string& ScriptGraphicElement::rawText() const
{
    static const std::u16string objectReplacement(1, char16_t(0xFDEF));
    return objectReplacement;
}

void ScriptGraphicElement::setGraphic(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &graphic_, value);
}

void ScriptGraphicElement::setScriptWidth(double value)
{
    width_ = value;
    invalidateOwnRange();
}

void ScriptGraphicElement::setScriptHeight(double value)
{
    height_ = value;
    invalidateOwnRange();
}

} // namespace api
