#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace display {
class SObject;
class TextSnapshot;
}

namespace api {

// The class object of TextSnapshot: containers make their snapshots through it.
class TextSnapshotClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 509;

    explicit TextSnapshotClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A script TextSnapshot: the static text of one timeline, through the record it owns. Ranges
// given by script end before endIndex. Without a record every answer is empty.
class TextSnapshotObject : public vm::VMObject {
public:
    TextSnapshotObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TextSnapshotObject() override;

    // The snapshot of the clip's static text, wrapped in a new object; null when none can be made.
    static vm::VMObject* snapshotOf(vm::Toplevel* toplevel, display::SObject& clip, display::SObject* root);
    void setTarget(std::unique_ptr<display::TextSnapshot> record);

    int32_t charCount() const;
    // TypeError 2007 ("textToFind") for null; -1 when not found.
    int32_t findText(int32_t beginIndex, vm::String* textToFind, bool caseSensitive);
    bool getSelected(int32_t beginIndex, int32_t endIndex);
    void setSelected(int32_t beginIndex, int32_t endIndex, bool select);
    vm::String* getSelectedText(bool includeLineEndings);
    vm::String* getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings);
    double hitTestTextNearPos(double x, double y, double maxDistance);
    // Highlights in the colour's red, green and blue, always opaque.
    void setSelectColor(uint32_t hexColor);
    vm::VMObject* getTextRunInfo(int32_t beginIndex, int32_t endIndex);

private:
    vm::String* stringOf(const std::u16string& units);

    std::unique_ptr<display::TextSnapshot> record_;
};

} // namespace api
