#include "api/natives/text_engine/ScriptFontDescription.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text_engine/PlayerTextHost.h"
#include "api/natives/text_engine/TextEngineWords.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/TextBlockObject.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextEngineLock.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

#include <new>
#include <string>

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

vm::ClassClosure* FontDescriptionClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FontDescriptionClass>(classVTable);
}

bool FontDescriptionClass::isFontCompatible(vm::String* fontName, vm::String* fontWeight, vm::String* fontPosture)
{
    if (!fontName || fontName->length() == 0)
        return false;
    const uint32_t bold = TextEngineWords::code(toplevel(), fontWeight, TextEngineWords::fontWeight, "fontWeight");
    const uint32_t italic = TextEngineWords::code(toplevel(), fontPosture, TextEngineWords::fontPosture, "fontPosture");
    display::ScriptPlayer* movie = static_cast<player::PlayerToplevel*>(toplevel())->currentMovie();
    if (!movie)
        return false;
    vm::Utf8Buffer name(fontName);
    const display::SCharacter* font =
        movie->findFont(std::string(name.c_str(), size_t(name.length())), bold + 2 * italic, true, true);
    return font && font->font && font->font->isFont4;
}

bool FontDescriptionClass::isDeviceFontCompatible(vm::String* fontName, vm::String* fontWeight, vm::String* fontPosture)
{
    if (!fontName)
        toplevel()->throwTypeError(2007, core()->internConstantString("fontName"));
    TextEngineWords::code(toplevel(), fontWeight, TextEngineWords::fontWeight, "fontWeight");
    TextEngineWords::code(toplevel(), fontPosture, TextEngineWords::fontPosture, "fontPosture");
    PlayerTextHost host(static_cast<player::PlayerToplevel*>(toplevel()), nullptr);
    vm::Utf8Buffer name(fontName);
    text::TextEngineGuard guard(host.engineGlobals().lock());
    return text::TextBlockObject::findDeviceFont(host, std::string(name.c_str(), size_t(name.length())), false, false);
}

} // namespace api
