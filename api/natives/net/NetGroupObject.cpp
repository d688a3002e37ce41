#include "api/natives/net/NetGroupObject.h"

#include "api/natives/net/GroupspecEncoding.h"
#include "api/natives/net/NetConnectionObject.h"
#include "api/natives/net/NetStatusEvents.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api {

NetGroupObject::NetGroupObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NetGroupObject::~NetGroupObject()
{
    peer_.reset();
    gc::RCObject::clearSlot(&connection_);
}

void NetGroupObject::ctor(vm::VMObject* connection, vm::String* groupspec)
{
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    if (!connection)
        toplevel->throwTypeError(kNullParameter, core->internStringLatin1("connection"));
    net::ConnectionPeer* connectionPeer = static_cast<NetConnectionObject*>(connection)->peer();
    if (!connectionPeer || !connectionPeer->isConnected())
        toplevel->throwArgumentError(kNotConnected);
    const std::string specifier = NetText::utf8Of(groupspec);
    // The message names the specifier without its clear-text passwords.
    if (!connectionPeer->isPeerToPeer() || !groupspec)
        toplevel->throwArgumentError(kConnectFailed,
                                     groupspec ? NetText::stringOf(core, GroupspecEncoding::withoutAuthorizations(specifier))
                                               : core->internStringLatin1("null"));
    gc::GC::writeBarrierRC(collector(), this, reinterpret_cast<vm::VMObject**>(&connection_), connection);
    peer_ = connectionPeer->joinGroup(specifier, *this);
}

net::GroupPeer* NetGroupObject::requirePeer()
{
    if (!peer_)
        toplevel()->throwError(vm::kClassError, kInvalidGroup);
    return peer_.get();
}

net::GroupPeer* NetGroupObject::requireConnectedPeer()
{
    net::GroupPeer* peer = requirePeer();
    net::ConnectionPeer* connectionPeer = connection_ ? connection_->peer() : nullptr;
    if (!connectionPeer || !connectionPeer->isConnected())
        toplevel()->throwArgumentError(kNotConnected);
    return peer;
}

vm::String* NetGroupObject::text(const std::string& utf8)
{
    return NetText::stringOf(core(), utf8);
}

vm::VMObject* NetGroupObject::get_info()
{
    const std::optional<std::array<double, 8>> rates = requirePeer()->statistics();
    if (!rates)
        return nullptr;
    vm::HeldAtoms arguments(collector());
    for (double rate : *rates)
        arguments.push_back(core()->doubleToAtom(rate));
    return ScriptCalls::construct(this, "skellan.net.NetGroupInfo", arguments);
}

vm::String* NetGroupObject::convertPeerIDToGroupAddress(vm::String* peerID)
{
    return text(requireConnectedPeer()->groupAddressOf(NetText::utf8Of(peerID)));
}

vm::Atom NetGroupObject::invoke(uint32_t index, vm::Atom* rest, int32_t restCount)
{
    return peer_ ? peer_->command(int32_t(index), rest, restCount) : vm::kUndefinedAtom;
}

void NetGroupObject::status(const std::string& code, const std::string& level, const std::string& description,
                            const std::vector<net::StatusField>& fields)
{
    vm::VMObject* info = NetStatusEvents::info(this, code, level, description);
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    const uint32_t encoding = connection_ ? connection_->get_objectEncoding() : 3;
    for (const net::StatusField& field : fields) {
        vm::String* name = core->internStringLatin1(field.name.c_str());
        vm::Atom value = vm::kUndefinedAtom;
        switch (field.kind) {
        case net::StatusField::Kind::kText:
            value = NetText::stringOf(core, field.text)->toAtom();
            break;
        case net::StatusField::Kind::kNumber:
            value = core->doubleToAtom(field.number);
            break;
        case net::StatusField::Kind::kBoolean:
            value = field.number != 0 ? vm::kTrueAtom : vm::kFalseAtom;
            break;
        case net::StatusField::Kind::kEncoded:
            value = NetStatusEvents::decodeValue(toplevel, encoding, field.bytes);
            break;
        }
        toplevel->setPublicProperty(info->toAtom(), name, value);
    }
    NetStatusEvents::dispatch(this, info);
}

} // namespace api
