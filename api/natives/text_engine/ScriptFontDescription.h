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

using FontDescriptionClass = TextEngineClass<ScriptFontDescription>;

} // namespace api
