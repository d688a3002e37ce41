#include "api/natives/net/NetStatusEvents.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/NetText.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptAmf0Codec.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/DataIOBase.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

vm::VMObject* NetStatusEvents::info(vm::VMObject* anyObject, const std::string& code, const std::string& level,
                                    const std::string& description)
{
    vm::Toplevel* toplevel = anyObject->toplevel();
    vm::VMCore* core = toplevel->core();
    vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
    toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("code"), NetText::stringOf(core, code)->toAtom());
    toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("level"), NetText::stringOf(core, level)->toAtom());
    if (!description.empty())
        toplevel->setPublicProperty(info->toAtom(), core->internStringLatin1("description"),
                                    NetText::stringOf(core, description)->toAtom());
    return info;
}

void NetStatusEvents::dispatch(EventDispatcherObject* target, vm::VMObject* info)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(target->toplevel());
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    vm::DomainEnv* domain = toplevel->movieDomainEnv();
    vm::String* eventName = core->internStringLatin1("skellan.events.NetStatusEvent");
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        if (!domain || !toplevel->hasDefinition(domain, eventName)) {
            frame.leave();
            return;
        }
        vm::ClassClosure* eventClass = toplevel->getClassByName(domain, eventName);
        vm::Atom eventArguments[] = {eventClass->toAtom(), core->internStringLatin1("netStatus")->toAtom(), vm::kFalseAtom,
                                     vm::kFalseAtom, info->toAtom()};
        const vm::Atom event = eventClass->construct(4, eventArguments);
        vm::Atom dispatchArguments[] = {target->toAtom(), event};
        toplevel->callValue(toplevel->getPublicProperty(target->toAtom(), core->internStringLatin1("dispatchEvent")), 1,
                            dispatchArguments);
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        core->reportUncaughtError(core->currentException, toplevel);
    }
}

vm::Atom NetStatusEvents::decodeValue(vm::Toplevel* anyToplevel, uint32_t objectEncoding, const std::vector<uint8_t>& bytes)
{
    constexpr uint8_t kSwitchToAmf3 = 0x11;
    if (bytes.empty())
        return vm::kNullObjectAtom;
    auto* toplevel = static_cast<player::PlayerToplevel*>(anyToplevel);
    if (bytes[0] != kSwitchToAmf3 || objectEncoding < vm::DataIOBase::kAmf3) {
        const size_t skip = bytes[0] == kSwitchToAmf3 ? 1 : 0;
        player::ScriptAmf0Reader reader(toplevel, bytes.data() + skip, bytes.size() - skip);
        const vm::Atom read = reader.readValue();
        return reader.ok() ? read : vm::kNullObjectAtom;
    }
    vm::ByteArray input(toplevel);
    input.write(bytes.data() + 1, uint32_t(bytes.size() - 1));
    input.setPosition(0);
    vm::VMCore* core = toplevel->core();
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom read = toplevel->readObject(vm::DataIOBase::kAmf3, input);
        frame.leave();
        return read;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    return vm::kNullObjectAtom;
}

} // namespace api
