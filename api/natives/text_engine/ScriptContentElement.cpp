#include "api/natives/text_engine/ScriptContentElement.h"

#include "api/natives/text_engine/ScriptElementFormat.h"
#include "api/natives/text_engine/ScriptGroupElement.h"
#include "api/natives/text_engine/ScriptTextBlock.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "text/natives/TextBlockObject.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

ScriptContentElement::~ScriptContentElement()
{
    gc::RCObject::clearSlot(&format_);
    gc::RCObject::clearSlot(&mirror_);
    gc::RCObject::clearSlot(&group_);
}

ScriptContentElement* ScriptContentElement::fromAtom(vm::Atom value)
{
    return static_cast<ScriptContentElement*>(vm::atomPointer(value));
}

vm::VMObject* ScriptContentElement::scriptTextBlock()
{
    return ScriptTextBlock::of(block_);
}

vm::String* ScriptContentElement::scriptRawText()
{
    if (!hasText())
        return nullptr;
    const std::u16string& text = rawText();
    return core()->newStringUTF16(text.data(), int32_t(text.size()));
}

vm::String* ScriptContentElement::scriptText()
{
    if (!hasText())
        return nullptr;
    const std::u16string text = plainText();
    return core()->newStringUTF16(text.data(), int32_t(text.size()));
}

void ScriptContentElement::invalidateOwnRange()
{
    const int32_t length = textLength();
    if (block_ && length != 0)
        block_->invalidateRange(textBlockBeginIndex(), length, true);
}

void ScriptContentElement::setScriptFormat(vm::VMObject* value)
{
    invalidateOwnRange();
    gc::GC::writeBarrierRC(collector(), this, &format_, value);
    if (value)
        static_cast<ScriptElementFormat*>(value)->lock();
}

void ScriptContentElement::setScriptMirror(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &mirror_, value);
}

vm::String* ScriptContentElement::scriptRotation()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::elementRotation, rotation_);
}

void ScriptContentElement::setScriptRotation(vm::String* value)
{
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("textRotation"));
    for (auto* group = static_cast<ScriptContentElement*>(group_); group;
         group = static_cast<ScriptContentElement*>(group->group_)) {
        if (group->rotation_ != 0)
            toplevel()->throwArgumentError(2004);
    }
    if (holdsRotatedText())
        toplevel()->throwArgumentError(2004);
    rotation_ = TextEngineWords::code(toplevel(), value, TextEngineWords::elementRotation, "textRotation");
    invalidateOwnRange();
}

const std::u16string& ScriptContentElement::rawText() const
{
    static const std::u16string none;
    return none;
}

const text::ElementFormatValues* ScriptContentElement::elementFormat() const
{
    return format_ ? &static_cast<ScriptElementFormat*>(format_)->values() : nullptr;
}

text::ContentElementView* ScriptContentElement::groupElement() const
{
    return group_ ? static_cast<ScriptGroupElement*>(group_) : nullptr;
}

int32_t ScriptContentElement::textBlockBeginIndex() const
{
    if (!group_)
        return block_ ? 0 : -1;
    auto* group = static_cast<ScriptGroupElement*>(group_);
    const int32_t groupIndex = group->textBlockBeginIndex();
    if (groupIndex < 0)
        return groupIndex;
    const uint32_t count = group->elementCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (group->child(i) == this)
            return groupIndex + group->offsetOf(i);
    }
    return groupIndex + group->offsetOf(count);
}

void ScriptContentElement::setGroup(vm::VMObject* group)
{
    gc::GC::writeBarrierRC(collector(), this, &group_, group);
}

} // namespace api
