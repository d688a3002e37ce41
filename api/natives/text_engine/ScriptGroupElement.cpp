#include "api/natives/text_engine/ScriptGroupElement.h"

#include "api/natives/text_engine/ScriptTextElement.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/TextBlockObject.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <initializer_list>
#include <unordered_set>
#include <vector>

namespace api {

namespace {

constexpr int32_t kContentElementClassId = 205;
constexpr int32_t kGroupElementClassId = 380;
constexpr int32_t kTextElementClassId = 381;

vm::TypedVectorObject* vectorOf(vm::VMObject* object)
{
    return static_cast<vm::TypedVectorObject*>(object);
}

vm::VMObject* constructElement(vm::Toplevel* toplevel, int32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(classId);
    std::vector<vm::Atom> argv{type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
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

void ScriptGroupElement::checkIndex(int32_t index)
{
    if (index < 0 || uint32_t(index) >= elementCount())
        toplevel()->throwRangeError(2006);
}

void ScriptGroupElement::checkRange(int32_t beginIndex, int32_t endIndex)
{
    const int32_t count = int32_t(elementCount());
    if (count == 0 || beginIndex >= count || beginIndex < 0 || endIndex > count || endIndex < 0)
        toplevel()->throwRangeError(2006);
}

vm::TypedVectorObject* ScriptGroupElement::newElementVector(uint32_t length)
{
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    return vectors->newVectorOf(static_cast<player::PlayerToplevel*>(toplevel())->playerClass(kContentElementClassId),
                                length);
}

vm::VMObject* ScriptGroupElement::replaceRange(int32_t beginIndex, int32_t endIndex, vm::TypedVectorObject* list,
                                               bool relayout, bool detach)
{
    const uint32_t added = list ? list->getLength() : 0;
    if (!elements_) {
        if (beginIndex != 0 || endIndex != 0)
            toplevel()->throwRangeError(2006);
        setElements(list);
        return nullptr;
    }
    if (beginIndex == endIndex && added == 0)
        return nullptr;
    const int32_t count = int32_t(elementCount());
    if (beginIndex > count || beginIndex < 0 || endIndex > count || endIndex < 0)
        toplevel()->throwRangeError(2006);
    const uint32_t removedCount = endIndex > beginIndex ? uint32_t(endIndex - beginIndex) : 0;
    vm::TypedVectorObject* removed = newElementVector(removedCount);
    int32_t position = -1;
    for (uint32_t i = 0; i < removedCount; ++i) {
        const uint32_t index = uint32_t(beginIndex) + i;
        ScriptContentElement* element = child(index);
        removed->storeAt(i, vectorOf(elements_)->elementAt(index));
        if (!element)
            continue;
        if (position < 0)
            position = textBlockBeginIndex() + offsetOf(index);
        if (detach) {
            element->setGroup(nullptr);
            element->setTextBlock(nullptr);
        }
    }
    for (uint32_t i = 0; i < added; ++i) {
        ScriptContentElement* element = fromAtom(list->elementAt(i));
        if (!element)
            continue;
        element->setGroup(this);
        element->setTextBlock(engineBlock());
        if (position < 0)
            position = textBlockBeginIndex() + offsetOf(uint32_t(beginIndex));
    }
    vm::TypedVectorObject* children = newElementVector(uint32_t(count) - removedCount + added);
    uint32_t out = 0;
    for (int32_t i = 0; i < beginIndex; ++i)
        children->storeAt(out++, vectorOf(elements_)->elementAt(uint32_t(i)));
    for (uint32_t i = 0; i < added; ++i)
        children->storeAt(out++, list->elementAt(i));
    for (int32_t i = beginIndex + int32_t(removedCount); i < count; ++i)
        children->storeAt(out++, vectorOf(elements_)->elementAt(uint32_t(i)));
    gc::GC::writeBarrierRC(collector(), this, &elements_, children);
    if (relayout && engineBlock() && position >= 0)
        engineBlock()->invalidateRange(position, std::max(textLength() + textBlockBeginIndex() - position, 1), true);
    return removed;
}

vm::VMObject* ScriptGroupElement::groupElements(int32_t beginIndex, int32_t endIndex)
{
    if (elementCount() == 0 || endIndex < beginIndex)
        toplevel()->throwRangeError(2006);
    checkRange(beginIndex, endIndex);
    vm::TypedVectorObject* taken = newElementVector(uint32_t(endIndex - beginIndex));
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        taken->storeAt(uint32_t(i - beginIndex), vectorOf(elements_)->elementAt(uint32_t(i)));
        if (ScriptContentElement* element = child(uint32_t(i)))
            element->setGroup(nullptr);
    }
    vm::VMObject* group = constructElement(toplevel(), kGroupElementClassId, {taken->toAtom()});
    vm::TypedVectorObject* single = newElementVector(1);
    single->storeAt(0, group->toAtom());
    replaceRange(beginIndex, endIndex, single, false, false);
    return group;
}

void ScriptGroupElement::ungroupElements(int32_t groupIndex)
{
    checkIndex(groupIndex);
    ScriptContentElement* element = child(uint32_t(groupIndex));
    if (!element || element->kind() != Kind::group)
        toplevel()->throwArgumentError(2004);
    auto* inner = static_cast<ScriptGroupElement*>(element);
    const uint32_t count = inner->elementCount();
    if (count == 0)
        return;
    vm::TypedVectorObject* children = newElementVector(count);
    for (uint32_t i = 0; i < count; ++i) {
        children->storeAt(i, vectorOf(inner->elements_)->elementAt(i));
        if (ScriptContentElement* grandchild = inner->child(i))
            grandchild->setGroup(nullptr);
    }
    gc::RCObject::clearSlot(&inner->elements_);
    replaceRange(groupIndex, groupIndex + 1, children, false, true);
}

vm::VMObject* ScriptGroupElement::mergeTextElements(int32_t beginIndex, int32_t endIndex)
{
    checkRange(beginIndex, endIndex);
    // A reversed range would set the first child's text to nothing.
    if (endIndex < beginIndex)
        toplevel()->throwRangeError(2006);
    auto textAt = [this](int32_t index) {
        ScriptContentElement* element = child(uint32_t(index));
        if (!element || element->kind() != Kind::text)
            toplevel()->throwArgumentError(2004);
        return static_cast<ScriptTextElement*>(element);
    };
    if (beginIndex == endIndex)
        return textAt(beginIndex);
    std::u16string joined;
    for (int32_t i = beginIndex; i < endIndex; ++i)
        joined += textAt(i)->rawText();
    ScriptTextElement* first = textAt(beginIndex);
    if (endIndex - beginIndex > 1)
        replaceRange(beginIndex + 1, endIndex, nullptr, false, true);
    first->setScriptText(core()->newStringUTF16(joined.data(), int32_t(joined.size())));
    return first;
}

vm::VMObject* ScriptGroupElement::splitTextElement(int32_t elementIndex, int32_t splitIndex)
{
    checkIndex(elementIndex);
    ScriptContentElement* element = child(uint32_t(elementIndex));
    if (!element || element->kind() != Kind::text)
        toplevel()->throwArgumentError(2004);
    auto* text = static_cast<ScriptTextElement*>(element);
    if (!text->hasText() || splitIndex < 0 || splitIndex >= text->textLength())
        toplevel()->throwRangeError(2006);
    const std::u16string& whole = text->rawText();
    vm::String* head = core()->newStringUTF16(whole.data(), splitIndex);
    vm::String* rest = core()->newStringUTF16(whole.data() + splitIndex, int32_t(whole.size()) - splitIndex);
    vm::VMObject* format = text->scriptFormat();
    vm::VMObject* made = constructElement(toplevel(), kTextElementClassId,
                                          {head->toAtom(), format ? format->toAtom() : vm::kNullObjectAtom});
    text->setScriptText(rest);
    vm::TypedVectorObject* single = newElementVector(1);
    single->storeAt(0, made->toAtom());
    replaceRange(elementIndex, elementIndex, single, false, false);
    return text;
}

vm::VMObject* ScriptGroupElement::replaceElements(int32_t beginIndex, int32_t endIndex, vm::VMObject* newElements)
{
    vm::TypedVectorObject* list = vectorOf(newElements);
    if (list && !acceptsElements(list))
        toplevel()->throwArgumentError(2004);
    return replaceRange(beginIndex, endIndex, list, true, true);
}

} // namespace api
