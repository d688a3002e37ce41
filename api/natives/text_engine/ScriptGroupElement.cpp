#include "api/natives/text_engine/ScriptGroupElement.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/TextBlockObject.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <unordered_set>

namespace api {

namespace {

constexpr int32_t kContentElementClassId = 205;

vm::TypedVectorObject* vectorOf(vm::VMObject* object)
{
    return static_cast<vm::TypedVectorObject*>(object);
}

} // namespace

ScriptGroupElement::~ScriptGroupElement()
{
    gc::RCObject::clearSlot(&elements_);
}

uint32_t ScriptGroupElement::elementCount() const
{
    return elements_ ? vectorOf(elements_)->getLength() : 0;
}

ScriptContentElement* ScriptGroupElement::child(uint32_t index) const
{
    const vm::Atom value = vectorOf(elements_)->elementAt(index);
    return vm::atomKind(value) == vm::kObjectTag && vm::atomPointer(value) ? fromAtom(value) : nullptr;
}

text::ContentElementView* ScriptGroupElement::elementAt(uint32_t index) const
{
    return child(index);
}

int32_t ScriptGroupElement::offsetOf(uint32_t index) const
{
    int32_t offset = 0;
    for (uint32_t i = 0; i < index && i < elementCount(); ++i)
        if (ScriptContentElement* element = child(i))
            offset += element->textLength();
    return offset;
}

int32_t ScriptGroupElement::textLength() const
{
    return offsetOf(elementCount());
}

const std::u16string& ScriptGroupElement::rawText() const
{
    rawText_.clear();
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (ScriptContentElement* element = child(i); element && element->hasText())
            rawText_ += element->rawText();
    return rawText_;
}

std::u16string ScriptGroupElement::plainText() const
{
    std::u16string text;
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (ScriptContentElement* element = child(i))
            text += element->plainText();
    return text;
}

void ScriptGroupElement::setTextBlock(text::TextBlockObject* block)
{
    ScriptContentElement::setTextBlock(block);
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (ScriptContentElement* element = child(i))
            element->setTextBlock(block);
}

bool ScriptGroupElement::holdsRotatedText() const
{
    for (uint32_t i = 0; i < elementCount(); ++i) {
        ScriptContentElement* element = child(i);
        if (!element)
            continue;
        if (element->kind() == Kind::text && element->textRotation() != 0)
            return true;
        if (element->kind() == Kind::group && static_cast<ScriptGroupElement*>(element)->holdsRotatedText())
            return true;
    }
    return false;
}

vm::VMObject* ScriptGroupElement::getElementAt(int32_t index)
{
    if (index < 0 || uint32_t(index) >= elementCount())
        toplevel()->throwRangeError(2006);
    return child(uint32_t(index));
}

bool ScriptGroupElement::acceptsElements(vm::TypedVectorObject* list)
{
    std::unordered_set<ScriptContentElement*> seen;
    for (uint32_t i = 0; i < list->getLength(); ++i) {
        const vm::Atom value = list->elementAt(i);
        ScriptContentElement* element = vm::atomKind(value) == vm::kObjectTag && vm::atomPointer(value) ? fromAtom(value) : nullptr;
        if (!element || element == this || element->kind() == Kind::other || element->scriptGroup())
            return false;
        // The content of a block is its root: it has a block and no group.
        if (element->engineBlock() && !element->scriptGroup())
            return false;
        if (!seen.insert(element).second)
            return false;
    }
    return true;
}

void ScriptGroupElement::setElements(vm::VMObject* value)
{
    vm::TypedVectorObject* list = vectorOf(value);
    if (list && !acceptsElements(list))
        toplevel()->throwArgumentError(2004);
    if (!list) {
        gc::RCObject::clearSlot(&elements_);
        return;
    }
    const uint32_t count = list->getLength();
    if (count == 0)
        return;
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    auto* player = static_cast<player::PlayerToplevel*>(toplevel());
    vm::TypedVectorObject* children = vectors->newVectorOf(player->playerClass(kContentElementClassId), count);
    for (uint32_t i = 0; i < count; ++i) {
        const vm::Atom entry = list->elementAt(i);
        children->storeAt(i, entry);
        ScriptContentElement* element = fromAtom(entry);
        element->setGroup(this);
        if (engineBlock())
            element->setTextBlock(engineBlock());
    }
    gc::GC::writeBarrierRC(collector(), this, &elements_, children);
    if (engineBlock() && textLength() != 0)
        engineBlock()->invalidateRange(textBlockBeginIndex(), textLength(), true);
}

vm::VMObject* ScriptGroupElement::getElementAtCharIndex(int32_t charIndex)
{
    if (charIndex >= 0) {
        int32_t total = 0;
        for (uint32_t i = 0; i < elementCount(); ++i) {
            ScriptContentElement* element = child(i);
            total += element ? element->textLength() : 0;
            if (total > charIndex)
                return element;
        }
    }
    toplevel()->throwRangeError(2006);
}

} // namespace api
