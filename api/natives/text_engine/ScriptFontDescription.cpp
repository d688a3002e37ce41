#include "api/natives/text_engine/ScriptFontDescription.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

ScriptFontDescription::ScriptFontDescription(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    // The constructor's defaults are the script's; a bare object holds the first word of each set.
    values_.renderingMode = 0;
    values_.cffHinting = 0;
    values_.hasFontName = false;
    values_.fontName.clear();
}

void ScriptFontDescription::requireUnlocked()
{
    if (locked_)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2185);
}

vm::String* ScriptFontDescription::fontName()
{
    return values_.hasFontName ? core()->newStringUTF16(values_.fontName.data(), int32_t(values_.fontName.size())) : nullptr;
}

void ScriptFontDescription::setFontName(vm::String* value)
{
    requireUnlocked();
    if (!value)
        toplevel()->throwTypeError(2007, core()->internConstantString("fontName"));
    values_.fontName = ScriptText::unitsOf(value);
    values_.hasFontName = true;
}

vm::String* ScriptFontDescription::fontWeight()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::fontWeight, values_.fontWeight);
}

void ScriptFontDescription::setFontWeight(vm::String* value)
{
    requireUnlocked();
    values_.fontWeight = uint8_t(TextEngineWords::code(toplevel(), value, TextEngineWords::fontWeight, "fontWeight"));
}

vm::String* ScriptFontDescription::fontPosture()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::fontPosture, values_.fontPosture);
}

void ScriptFontDescription::setFontPosture(vm::String* value)
{
    requireUnlocked();
    values_.fontPosture = uint8_t(TextEngineWords::code(toplevel(), value, TextEngineWords::fontPosture, "fontPosture"));
}

vm::String* ScriptFontDescription::fontLookup()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::fontLookup, values_.fontLookup ? 1 : 0);
}

void ScriptFontDescription::setFontLookup(vm::String* value)
{
    requireUnlocked();
    values_.fontLookup = TextEngineWords::code(toplevel(), value, TextEngineWords::fontLookup, "fontLookup");
}

vm::String* ScriptFontDescription::renderingMode()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::renderingMode, values_.renderingMode);
}

void ScriptFontDescription::setRenderingMode(vm::String* value)
{
    requireUnlocked();
    values_.renderingMode = TextEngineWords::code(toplevel(), value, TextEngineWords::renderingMode, "renderingMode");
}

vm::String* ScriptFontDescription::cffHinting()
{
    return TextEngineWords::word(toplevel(), TextEngineWords::cffHinting, values_.cffHinting);
}

void ScriptFontDescription::setCffHinting(vm::String* value)
{
    requireUnlocked();
    values_.cffHinting = TextEngineWords::code(toplevel(), value, TextEngineWords::cffHinting, "cffHinting");
}

void ScriptFontDescription::setLocked(bool value)
{
    requireUnlocked();
    locked_ = value;
}

} // namespace api
