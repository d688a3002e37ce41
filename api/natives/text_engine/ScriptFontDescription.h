#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "text/natives/ContentElementView.h"
#include "vm/objects/VMObject.h"

namespace api {

// A script FontDescription: the engine's values of a font choice, locked for good once a format
// takes it.
class ScriptFontDescription : public vm::VMObject {
public:
    ScriptFontDescription(vm::VTable* vtable, vm::VMObject* delegate);

    const text::FontDescriptionValues& values() const { return values_; }
    bool isLocked() const { return locked_; }
    void lock() { locked_ = true; }

    vm::String* fontName();
    void setFontName(vm::String* value);
    vm::String* fontWeight();
    void setFontWeight(vm::String* value);
    vm::String* fontPosture();
    void setFontPosture(vm::String* value);
    vm::String* fontLookup();
    void setFontLookup(vm::String* value);
    vm::String* renderingMode();
    void setRenderingMode(vm::String* value);
    vm::String* cffHinting();
    void setCffHinting(vm::String* value);
    bool locked() { return locked_; }
    // IllegalOperationError 2185 once locked: a locked description never unlocks.
    void setLocked(bool value);

private:
    // IllegalOperationError 2185 while locked, ahead of every other check.
    void requireUnlocked();

    text::FontDescriptionValues values_;
    bool locked_ = false;
};

// The class object of FontDescription: the checks of fonts by name.
class FontDescriptionClass : public TextEngineClass<ScriptFontDescription> {
public:
    explicit FontDescriptionClass(vm::VTable* classVTable) : TextEngineClass(classVTable) {}
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure*);

    // Whether the running movie holds an embedded font of the name and style (trying its other
    // styles) that the text engine can draw; false for an empty name before the words are checked.
    bool isFontCompatible(vm::String* fontName, vm::String* fontWeight, vm::String* fontPosture);
    // Whether the text engine finds a device font of the name; the style words are only checked.
    bool isDeviceFontCompatible(vm::String* fontName, vm::String* fontWeight, vm::String* fontPosture);
};

} // namespace api
