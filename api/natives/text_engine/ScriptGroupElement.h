#pragma once

#include "api/natives/text_engine/ScriptContentElement.h"

#include <string>

namespace vm {
class TypedVectorObject;
}

namespace api {

// A script GroupElement: a vector of child elements (or none), each linked back to the group.
class ScriptGroupElement : public ScriptContentElement {
public:
    ScriptGroupElement(vm::VTable* vtable, vm::VMObject* delegate) : ScriptContentElement(vtable, delegate) {}
    ~ScriptGroupElement() override;

    int32_t scriptCount() { return int32_t(elementCount()); }
    // RangeError 2006 outside the children.
    vm::VMObject* getElementAt(int32_t index);
    // ArgumentError 2004 for a list the group cannot take; null drops the children, an empty list
    // changes nothing.
    void setElements(vm::VMObject* value);
    // RangeError 2006 when no child covers the index.
    vm::VMObject* getElementAtCharIndex(int32_t charIndex);
    // The children [begin, end) moved into a new group that takes their place.
    vm::VMObject* groupElements(int32_t beginIndex, int32_t endIndex);
    // The child group replaced by its own children; ArgumentError 2004 for a child of another kind.
    void ungroupElements(int32_t groupIndex);
    // The text elements [begin, end) joined into the first, which is returned.
    vm::VMObject* mergeTextElements(int32_t beginIndex, int32_t endIndex);
    // A new text element holding the first splitIndex characters goes before the child, which keeps
    // the rest and is returned.
    vm::VMObject* splitTextElement(int32_t elementIndex, int32_t splitIndex);
    // The children [begin, end) replaced by the list, laid out again; the removed ones are returned.
    vm::VMObject* replaceElements(int32_t beginIndex, int32_t endIndex, vm::VMObject* newElements);

    Kind kind() const override { return Kind::group; }
    bool hasText() const override { return true; }
    const std::u16string& rawText() const override;
    int32_t textLength() const override;
    std::u16string plainText() const override;
    void setTextBlock(text::TextBlockObject* block) override;
    uint32_t elementCount() const override;
    text::ContentElementView* elementAt(uint32_t index) const override;

    ScriptContentElement* child(uint32_t index) const;
    // The characters of the children before the child at index.
    int32_t offsetOf(uint32_t index) const;

protected:
    bool holdsRotatedText() const override;

private:
    bool acceptsElements(vm::TypedVectorObject* list);
    // RangeError 2006 without children or for a range reaching outside them.
    void checkRange(int32_t beginIndex, int32_t endIndex);
    // RangeError 2006 without children or for an index outside them.
    void checkIndex(int32_t index);
    // A new Vector.<ContentElement> of the length.
    vm::TypedVectorObject* newElementVector(uint32_t length);
    // The children [begin, end) replaced by the list; the removed ones, or null when nothing is
    // replaced. Detached children lose their group and block.
    vm::VMObject* replaceRange(int32_t beginIndex, int32_t endIndex, vm::TypedVectorObject* list, bool relayout,
                               bool detach);

    vm::VMObject* elements_ = nullptr;
    // The concatenated raw text, rebuilt on each read for the engine's reference.
    mutable std::u16string rawText_;
};

using GroupElementClass = TextEngineClass<ScriptGroupElement>;

} // namespace api
