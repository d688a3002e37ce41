#include "api/natives/display/ScreenClass.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <new>

namespace api {

namespace {

player::PlayerToplevel* screenToplevel(vm::ClassClosure* classObject)
{
    return static_cast<player::PlayerToplevel*>(classObject->toplevel());
}

int32_t wholePixels(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::lrint(std::fmax(-1073741824.0, std::fmin(1073741823.0, value))));
}

} // namespace

ScreenClass::ScreenClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* ScreenClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ScreenClass>(classVTable);
}

vm::VMObject* ScreenClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<EventDispatcherObject>(classObject);
}

void ScreenClass::checkScreenPermission()
{
    player::PlayerToplevel* toplevel = screenToplevel(this);
    static_cast<player::PlayerQvmCore*>(core())->checkPermission(toplevel, "screen", toplevel->currentSecurityContext());
}

vm::VMObject* ScreenClass::screenOf(const player::ScreenRecord& record)
{
    player::PlayerToplevel* toplevel = screenToplevel(this);
    vm::VMObject* screen = createInstance(this);
    ScriptCalls::setSlot(screen, "_bounds",
                         toplevel->newRectangle(record.left, record.top, record.right - record.left, record.bottom - record.top)->toAtom());
    ScriptCalls::setSlot(screen, "_visibleBounds",
                         toplevel->newRectangle(record.visibleLeft, record.visibleTop, record.visibleRight - record.visibleLeft,
                                                record.visibleBottom - record.visibleTop)
                             ->toAtom());
    ScriptCalls::setSlot(screen, "_colorDepth", core()->intToAtom(record.colorDepth));
    return screen;
}

vm::VMObject* ScreenClass::arrayOf(const std::vector<player::ScreenRecord>& records)
{
    vm::ArrayObject* array = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    for (const player::ScreenRecord& record : records) {
        const vm::Atom screen = screenOf(record)->toAtom();
        array->push(&screen, 1);
    }
    return array;
}

vm::VMObject* ScreenClass::mainScreen()
{
    checkScreenPermission();
    player::PlayerSystemServices* services = screenToplevel(this)->systemServices();
    const std::vector<player::ScreenRecord> all = services ? services->screens() : std::vector<player::ScreenRecord> {};
    return all.empty() ? nullptr : screenOf(all.front());
}

vm::VMObject* ScreenClass::screens()
{
    checkScreenPermission();
    player::PlayerSystemServices* services = screenToplevel(this)->systemServices();
    return arrayOf(services ? services->screens() : std::vector<player::ScreenRecord> {});
}

vm::VMObject* ScreenClass::getScreensForRectangle(vm::VMObject* rect)
{
    checkScreenPermission();
    player::PlayerToplevel* toplevel = screenToplevel(this);
    toplevel->checkNullArgument(rect, "rect");
    auto member = [&](const char* name) {
        return wholePixels(core()->atomToNumber(toplevel->getPublicProperty(rect->toAtom(), core()->internConstantString(name))));
    };
    const int32_t x = member("x"), y = member("y");
    const int32_t right = x + member("width"), bottom = y + member("height");
    player::PlayerSystemServices* services = toplevel->systemServices();
    return arrayOf(services ? services->screensMeeting(x, y, right, bottom) : std::vector<player::ScreenRecord> {});
}

} // namespace api
