#include "api/natives/stage/StageObject.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace api {

vm::String* StageObject::text(const std::string& value)
{
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

std::string StageObject::utf8(vm::String* value, const char* name)
{
    playerToplevel()->checkNullArgument(value, name);
    vm::Utf8Buffer buffer(value);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

void StageObject::set_frameRate(double rate)
{
    // The player runs between 0.01 and 1000 frames per second.
    if (!std::isnan(rate))
        frameRate_ = std::clamp(rate, 0.01, 1000.0);
}

void StageObject::set_scaleMode(vm::String* mode)
{
    scaleMode_ = utf8(mode, "scaleMode");
}

void StageObject::set_align(vm::String* align)
{
    align_ = utf8(align, "align");
}

vm::String* StageObject::get_quality()
{
    return text(quality_);
}

void StageObject::set_quality(vm::String* quality)
{
    std::string value = utf8(quality, "quality");
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    quality_ = value;
}

void StageObject::set_displayState(vm::String* state)
{
    displayState_ = utf8(state, "displayState");
}

vm::VMObject* StageObject::get_focus()
{
    display::DisplayList* list = node() ? node()->displayList() : nullptr;
    DisplayObject* focused = list ? DisplayObject::of(list->focusedObject()) : nullptr;
    if (!focused)
        return nullptr;
    player::SecurityContext* caller = playerToplevel()->currentSecurityContext();
    player::SecurityContext* owner = focused->securityContext();
    return caller && owner && caller != owner ? nullptr : focused;
}

void StageObject::set_focus(vm::VMObject* focus)
{
    display::DisplayList* list = node() ? node()->displayList() : nullptr;
    if (!list)
        return;
    DisplayObject* object = focus ? static_cast<EventDispatcherObject*>(focus)->asDisplayObject() : nullptr;
    display::SObject* target = object ? object->node() : nullptr;
    // Only what hangs on this stage can hold its focus: the list forgets nothing else.
    if (focus && !(target && target->displayList() == list))
        return;
    list->setFocus(target, display::DisplayList::FocusByScript);
}

void StageObject::requireOwnerPermissions()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    player::SecurityContext* owner = securityContext();
    if (!caller || !owner || caller == owner)
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    const std::string callerUrl = services ? services->contextUrl(caller) : std::string();
    const std::string ownerUrl = services ? services->contextUrl(owner) : std::string();
    toplevel->throwError(vm::kClassSecurityError, 2070, text(callerUrl), text(ownerUrl));
}

void StageObject::requireChildAccess(vm::VMObject* child)
{
    auto* object = child ? static_cast<EventDispatcherObject*>(child)->asDisplayObject() : nullptr;
    player::PlayerToplevel* toplevel = playerToplevel();
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    player::SecurityContext* owner = object ? object->securityContext() : nullptr;
    if (!caller || !owner || caller == owner)
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    const std::string callerUrl = services ? services->contextUrl(caller) : std::string();
    const std::string ownerUrl = services ? services->contextUrl(owner) : std::string();
    toplevel->throwError(vm::kClassSecurityError, 2047, text(callerUrl), text(ownerUrl));
}

void StageObject::_assignFocus(vm::VMObject* object, vm::String* direction)
{
    calls.push_back(std::string("assignFocus ") + (object ? "object " : "null ") + utf8(direction, "direction"));
    set_focus(object);
}

void StageObject::set__orientation(vm::String* orientation)
{
    orientation_ = utf8(orientation, "orientation");
    calls.push_back("orientation " + orientation_);
}

void StageObject::set__aspectRatio(vm::String* aspectRatio)
{
    calls.push_back("aspectRatio " + utf8(aspectRatio, "aspectRatio"));
}

} // namespace api
