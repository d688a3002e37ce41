#include "api/natives/system/CapabilitiesClass.h"

#include "api/natives/system/CapabilitiesPlatform.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

player::CapabilityMember readMember(CapabilitiesClass* owner, const char* name)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(owner->toplevel());
    // Raises SecurityError 2000 when no script code runs.
    toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    return services ? services->capabilityMember(name) : player::CapabilityMember {};
}

vm::String* capabilityText(vm::VMCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

CapabilitiesClass::CapabilitiesClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
    platform_ = PlatformFactory::of(static_cast<player::PlayerQvmCore*>(core())->player()).makeCapabilitiesPlatform(this);
}

CapabilitiesClass::~CapabilitiesClass() = default;

vm::ClassClosure* CapabilitiesClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<CapabilitiesClass>(classVTable);
}

bool CapabilitiesClass::readBoolean(const char* name)
{
    const player::CapabilityMember member = readMember(this, name);
    return member.kind == player::CapabilityMember::kBoolean && member.boolean;
}

vm::String* CapabilitiesClass::readString(const char* name)
{
    const player::CapabilityMember member = readMember(this, name);
    return member.kind == player::CapabilityMember::kString ? capabilityText(core(), member.text) : nullptr;
}

double CapabilitiesClass::readNumber(const char* name)
{
    const player::CapabilityMember member = readMember(this, name);
    return member.kind == player::CapabilityMember::kNumber ? member.number : 0;
}

bool CapabilitiesClass::get_hasPrinting()
{
    return platform_->hasPrinting();
}

vm::String* CapabilitiesClass::get_touchscreenType()
{
    return platform_->touchscreenType();
}

vm::ArrayObject* CapabilitiesClass::get_languages()
{
    const player::CapabilityMember member = readMember(this, "languages");
    if (member.kind != player::CapabilityMember::kArray)
        return nullptr;
    vm::ArrayObject* languages = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    uint32_t next = 0;
    for (const player::CapabilityMember& element : member.elements)
        if (element.kind == player::CapabilityMember::kString)
            languages->setUintProperty(next++, capabilityText(core(), element.text)->toAtom());
    return languages;
}

} // namespace api
