#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <cstdint>
#include <string>

namespace display {
class SCharacter;
class ScriptPlayer;
}

namespace api {

// The class object of Font: enumerating the fonts of the movies, the registered fonts and the
// device's families, and registering font classes. Registered fonts are kept by full name in two
// tables, one for fourth-form (CFF) fonts and one for the others; a later registration of a name
// replaces the earlier one.
class FontClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 643;

    explicit FontClass(vm::VTable* classVTable);
    ~FontClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- natives ---
    vm::VMObject* enumerateFonts(bool enumerateDeviceFonts);
    // TypeError 2007 for null; ArgumentError 1508 for a class linked to no font.
    void registerFont(vm::VMObject* font);

private:
    vm::VMObject* table(bool cff);
    void appendMovieFonts(vm::VMObject* list, display::ScriptPlayer* movie);
    bool deviceFontsBlocked();

    // Plain objects keyed by full name.
    vm::VMObject* registered_[2] = {};
};

// A script Font: its name, style and type, read on first need from the font symbol its class is
// linked to (or filled by enumeration). A font without a definition answers null and has no glyphs.
class FontObject : public vm::VMObject {
public:
    FontObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~FontObject() override;

    // --- natives ---
    vm::String* get_fontName();
    vm::String* get_fontStyle();
    vm::String* get_fontType();
    // TypeError 2007 for null; true when the font has a glyph for every code unit.
    bool hasGlyphs(vm::String* text);

    void initFromDefinition(const display::SCharacter* font);
    void setFullName(vm::String* name);
    void setDeviceFamily(vm::String* family);
    vm::String* fullName() const { return fullName_; }
    // The font symbol linked to the object's class, or null.
    display::SCharacter* linkedDefinition();

private:
    void readLinkedDefinition();
    void setField(vm::String** slot, vm::String* value);
    vm::String* text(const char* latin1);

    vm::String* fullName_ = nullptr;
    vm::String* fontName_ = nullptr;
    vm::String* fontType_ = nullptr;
    vm::String* fontStyle_ = nullptr;
    bool definitionRead_ = false;
};

} // namespace api
