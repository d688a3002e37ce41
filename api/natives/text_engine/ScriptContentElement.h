#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "text/natives/ContentElementView.h"
#include "vm/objects/VMObject.h"

namespace api {

// A script ContentElement as the text block reads it. The element holds its format and mirror;
// an element in a group holds the group, which holds its children.
class ScriptContentElement : public vm::VMObject, public text::ContentElementView {
public:
    ScriptContentElement(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
    ~ScriptContentElement() override;

    static ScriptContentElement* fromAtom(vm::Atom value);

    // --- natives ---
    // The script block the element (or its outermost group) is the content of, or null.
    vm::VMObject* scriptTextBlock();
    int32_t scriptBeginIndex() { return textBlockBeginIndex(); }
    vm::VMObject* scriptGroup() { return group_; }
    vm::String* scriptRawText();
    vm::String* scriptText();
    vm::VMObject* scriptFormat() { return format_; }
    // Null allowed; a format given to an element is locked.
    void setScriptFormat(vm::VMObject* value);
    vm::VMObject* scriptMirror() { return mirror_; }
    void setScriptMirror(vm::VMObject* value);
    vm::String* scriptRotation();
    // TypeError 2007 for null; ArgumentError 2004 inside a rotated group or for a group holding a
    // rotated text element; ArgumentError 2008 for anything but the four rotations.
    void setScriptRotation(vm::String* value);

    // --- the engine's view ---
    Kind kind() const override { return Kind::other; }
    bool hasText() const override { return false; }
    const std::u16string& rawText() const override;
    const text::ElementFormatValues* elementFormat() const override;
    void* eventMirror() const override { return mirror_; }
    text::ContentElementView* groupElement() const override;
    int32_t textBlockBeginIndex() const override;
    uint32_t textRotation() const override { return rotation_; }
    void setTextBlock(text::TextBlockObject* block) override { block_ = block; }

    // The characters the element gives its block, and its text as the text property reads it.
    virtual int32_t textLength() const { return 0; }
    virtual std::u16string plainText() const { return {}; }

    text::TextBlockObject* engineBlock() const { return block_; }
    void setGroup(vm::VMObject* group);

protected:
    // The block lays out again from this element over its characters.
    void invalidateOwnRange();
    // A text element inside the group, at any depth, is rotated.
    virtual bool holdsRotatedText() const { return false; }

public:
    // The userData slot lies in the object itself, ahead of the native fields, so subclasses keep
    // it where ContentElement put it: after the two bases (the view is just its table pointer).
    static constexpr uint16_t kSlotAreaOffset = sizeof(vm::VMObject) + sizeof(text::ContentElementView);

private:
    uint64_t slotArea_[1] = {};
    vm::VMObject* format_ = nullptr;
    vm::VMObject* mirror_ = nullptr;
    vm::VMObject* group_ = nullptr;
    text::TextBlockObject* block_ = nullptr;
    uint32_t rotation_ = 0;
};

using ContentElementClass = TextEngineClass<ScriptContentElement>;

} // namespace api
