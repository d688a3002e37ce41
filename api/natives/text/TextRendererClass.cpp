#include "api/natives/text/TextRendererClass.h"

#include "api/natives/text/ScriptText.h"

#include "display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

constexpr int32_t kCSMSettingsClassId = 124;

} // namespace

TextRendererClass::TextRendererClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* TextRendererClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<TextRendererClass>(classVTable);
}

vm::String* TextRendererClass::antiAliasType()
{
    const char* name = antiAliasOverride_ == kOverrideDefault ? "default" : antiAliasOverride_ == kOverrideOn ? "on" : "off";
    return core()->internConstantString(name);
}

void TextRendererClass::setAntiAliasType(vm::String* value)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(value, "antialiasType");
    if (ScriptText::equals(core(), value, "on"))
        antiAliasOverride_ = kOverrideOn;
    else if (ScriptText::equals(core(), value, "default"))
        antiAliasOverride_ = kOverrideDefault;
    else
        antiAliasOverride_ = kOverrideOff;
}

void TextRendererClass::setMaxLevel(int32_t level)
{
    if ((level != 3 && level != 4 && level != 7) || level == maxLevel_)
        return;
    maxLevel_ = level;
    redrawAll();
}

vm::String* TextRendererClass::displayMode()
{
    return core()->internConstantString("crt");
}

void TextRendererClass::setAdvancedAntiAliasingTable(vm::String* fontName, vm::String* fontStyle, vm::String* colorType,
                                                     vm::VMObject* table)
{
    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel());
    playerToplevel->checkNullArgument(fontName, "fontName");
    playerToplevel->checkNullArgument(fontStyle, "fontStyle");
    playerToplevel->checkNullArgument(colorType, "colorType");
    const int32_t style = ScriptText::fontStyleOf(core(), fontStyle);
    const bool light = ScriptText::equals(core(), colorType, "light");

    std::vector<CutoffSettings> entries;
    if (table) {
        vm::ClassClosure* settingsClass = playerToplevel->playerClass(kCSMSettingsClassId);
        const uint32_t count = table->getLengthProperty();
        for (uint32_t i = 0; i < count; ++i) {
            const vm::Atom element = table->getUintProperty(i);
            if (!settingsClass || !toplevel()->atomIsType(element, settingsClass->instanceTraits()) ||
                vm::atomIsNullOrUndefined(element))
                toplevel()->throwError(vm::kClassTypeError, 2005, core()->internConstantString("4"),
                                       core()->internConstantString("CSMSettings"));
            const auto number = [&](const char* name) {
                return core()->atomToNumber(toplevel()->getPublicProperty(element, core()->internConstantString(name)));
            };
            entries.push_back({number("fontSize"), number("insideCutoff"), number("outsideCutoff")});
        }
    }
    vm::Utf8Buffer name(fontName);
    tables_[TableKey(std::string(name.c_str(), size_t(name.length())), style, light)] = std::move(entries);
    redrawAll();
}

void TextRendererClass::redrawAll()
{
    player::CorePlayerContent& content = static_cast<player::PlayerQvmCore*>(core())->player().movieContent();
    for (display::DisplayList* list : content.displayLists())
        if (display::SObject* root = content.displayRoot(list))
            root->modified(1);
}

} // namespace api
