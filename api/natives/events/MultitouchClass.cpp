#include "api/natives/events/MultitouchClass.h"

#include "api/natives/net/NetText.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"

#include <string>
#include <vector>

namespace api {

namespace {

constexpr const char* kModeNames[] = {"none", "touchPoint", "gesture"};
constexpr int32_t kTouchPointMode = 1, kGestureMode = 2;

player::CorePlayer& playerOf(vm::VMCore* core)
{
    return static_cast<player::PlayerQvmCore*>(core)->player();
}

} // namespace

MultitouchClass::MultitouchClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* MultitouchClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MultitouchClass>(classVTable);
}

vm::String* MultitouchClass::inputMode()
{
    const int32_t mode = playerOf(core()).inputMode();
    if (mode < 0 || mode > kGestureMode)
        toplevel()->throwArgumentError(2008, core()->internConstantString("inputMode"));
    return core()->internConstantString(kModeNames[mode]);
}

void MultitouchClass::setInputMode(vm::String* value)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(value, "inputMode");
    const std::string name = NetText::utf8Of(value);
    int32_t mode = 0;
    while (mode <= kGestureMode && name != kModeNames[mode])
        ++mode;
    if (mode > kGestureMode)
        toplevel()->throwArgumentError(2008, core()->internConstantString("inputMode"));
    player::CorePlayer& player = playerOf(core());
    if (mode == player.inputMode())
        return;
    player.setInputMode(0);
    player.setInputMode(mode);
}

bool MultitouchClass::supportsTouchEvents()
{
    player::CorePlayer& player = playerOf(core());
    return player.rootPlayer == &player && (player.supportedInputModes() & kTouchPointMode) != 0;
}

bool MultitouchClass::supportsGestureEvents()
{
    player::CorePlayer& player = playerOf(core());
    return player.rootPlayer == &player && (player.supportedInputModes() & kGestureMode) != 0;
}

vm::VMObject* MultitouchClass::supportedGestures()
{
    player::CorePlayer& player = playerOf(core());
    if (!(player.supportedInputModes() & kGestureMode))
        return nullptr;
    const std::vector<std::string> names = player.supportedGestures();
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* list = vectors->newVectorOf(toplevel()->getClass(vm::kClassString), uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        list->setUintProperty(uint32_t(i), NetText::stringOf(core(), names[i])->toAtom());
    return list;
}

int32_t MultitouchClass::maxTouchPoints()
{
    return playerOf(core()).maxTouchPoints();
}

bool MultitouchClass::mapTouchToMouse()
{
    return playerOf(core()).mapTouchToMouse;
}

void MultitouchClass::setMapTouchToMouse(bool on)
{
    playerOf(core()).mapTouchToMouse = on;
}

} // namespace api
