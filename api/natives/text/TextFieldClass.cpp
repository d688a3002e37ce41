#include "api/natives/text/TextFieldClass.h"

#include "api/natives/text/ScriptText.h"
#include "api/natives/text/TextFieldObject.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <string>

namespace api {

TextFieldClass::TextFieldClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextFieldClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TextFieldClass>(classVTable);
}

vm::VMObject* TextFieldClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<TextFieldObject>(classObject);
}

bool TextFieldClass::isFontCompatible(vm::String* fontName, vm::String* fontStyle)
{
    if (!fontName || fontName->length() == 0)
        return false;
    const auto style = uint32_t(ScriptText::fontStyleOf(core(), fontStyle));
    display::ScriptPlayer* movie = static_cast<player::PlayerToplevel*>(toplevel())->currentMovie();
    if (!movie)
        return false;
    vm::Utf8Buffer name(fontName);
    const display::SCharacter* font = movie->findFont(std::string(name.c_str(), size_t(name.length())), style, false, false);
    return font && font->font && !font->font->isFont4;
}

} // namespace api
