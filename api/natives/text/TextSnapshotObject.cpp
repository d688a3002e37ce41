#include "api/natives/text/TextSnapshotObject.h"

#include "api/natives/text/ScriptText.h"

#include "display/StaticText.h"
#include "display/TextSnapshot.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

TextSnapshotClass::TextSnapshotClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextSnapshotClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TextSnapshotClass>(classVTable);
}

vm::VMObject* TextSnapshotClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<TextSnapshotObject>(classObject);
}

TextSnapshotObject::TextSnapshotObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
}

TextSnapshotObject::~TextSnapshotObject()
{
    if (record_)
        record_->destroy(false);
}

vm::VMObject* TextSnapshotObject::snapshotOf(vm::Toplevel* toplevel, display::SObject& clip, display::SObject* root)
{
    std::unique_ptr<display::TextSnapshot> record = display::TextSnapshot::create(clip, false, root);
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(TextSnapshotClass::kClassId);
    if (!record || !type)
        return nullptr;
    auto* made = static_cast<TextSnapshotObject*>(TextSnapshotClass::createInstance(type));
    made->setTarget(std::move(record));
    return made;
}

void TextSnapshotObject::setTarget(std::unique_ptr<display::TextSnapshot> record)
{
    record_ = std::move(record);
}

vm::String* TextSnapshotObject::stringOf(const std::u16string& units)
{
    return core()->newStringUTF16(units.data(), int32_t(units.size()));
}

int32_t TextSnapshotObject::charCount() const
{
    return record_ ? record_->charCount() : 0;
}

int32_t TextSnapshotObject::findText(int32_t beginIndex, vm::String* textToFind, bool caseSensitive)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(textToFind, "textToFind");
    return record_ ? record_->findText(beginIndex, ScriptText::unitsOf(textToFind), caseSensitive) : -1;
}

bool TextSnapshotObject::getSelected(int32_t beginIndex, int32_t endIndex)
{
    return record_ && record_->getSelected(beginIndex, endIndex - 1);
}

void TextSnapshotObject::setSelected(int32_t beginIndex, int32_t endIndex, bool select)
{
    if (record_)
        record_->setSelected(beginIndex, endIndex - 1, select);
}

vm::String* TextSnapshotObject::getSelectedText(bool includeLineEndings)
{
    return stringOf(record_ ? record_->getSelectedText(includeLineEndings) : std::u16string());
}

vm::String* TextSnapshotObject::getText(int32_t beginIndex, int32_t endIndex, bool includeLineEndings)
{
    return stringOf(record_ ? record_->getText(beginIndex, endIndex - 1, includeLineEndings) : std::u16string());
}

double TextSnapshotObject::hitTestTextNearPos(double x, double y, double maxDistance)
{
    return record_ ? record_->hitTestTextNearPos(x, y, maxDistance) : -1;
}

void TextSnapshotObject::setSelectColor(uint32_t hexColor)
{
    if (record_)
        record_->setSelectColor(0xff000000u | (hexColor & 0xffffffu));
}

vm::VMObject* TextSnapshotObject::getTextRunInfo(int32_t beginIndex, int32_t endIndex)
{
    std::vector<display::GlyphRunInfo> glyphs;
    if (!record_ || !record_->getTextRunInfo(beginIndex, endIndex, glyphs))
        return nullptr;
    vm::Toplevel* top = toplevel();
    vm::VMCore* vmCore = core();
    auto* runs = static_cast<vm::ArrayClass*>(top->getClass(vm::kClassArray))->newArray(0);
    for (const display::GlyphRunInfo& glyph : glyphs) {
        vm::VMObject* info = top->objectClass()->newPlainInstance();
        const auto set = [&](const char* key, vm::Atom value) {
            top->setPublicProperty(info->toAtom(), vmCore->internStringLatin1(key), value);
        };
        set("font", vmCore->newStringUTF8(reinterpret_cast<const uint8_t*>(glyph.font.data()), int32_t(glyph.font.size()))->toAtom());
        set("color", vmCore->uintToAtom(glyph.color));
        set("indexInRun", vmCore->intToAtom(glyph.indexInRun));
        set("height", vmCore->doubleToAtom(glyph.height));
        static const char* const matrixKeys[6] = {"matrix_a", "matrix_b", "matrix_c", "matrix_d", "matrix_tx", "matrix_ty"};
        for (int i = 0; i < 6; ++i)
            set(matrixKeys[i], vmCore->doubleToAtom(glyph.matrix[i]));
        set("selected", vmCore->intToAtom(glyph.selected));
        for (int i = 0; glyph.hasCorners && i < 8; ++i) {
            char key[] = "corner0x";
            key[6] = char('0' + i / 2);
            key[7] = i % 2 ? 'y' : 'x';
            set(key, vmCore->doubleToAtom(glyph.corners[i]));
        }
        const vm::Atom made = info->toAtom();
        runs->push(&made, 1);
    }
    return runs;
}

} // namespace api
