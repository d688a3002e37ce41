#include "api/natives/net/NetGroupObject.h"

#include "api/natives/net/GroupspecEncoding.h"
#include "api/natives/net/NetConnectionObject.h"
#include "api/natives/net/NetStatusEvents.h"
#include "api/natives/net/NetText.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

NetGroupObject::NetGroupObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NetGroupObject::~NetGroupObject() = default;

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
    peer_ = connectionPeer->joinGroup(specifier, *this);
}

vm::Atom NetGroupObject::invoke(uint32_t index, vm::Atom* rest, int32_t restCount)
{
    return peer_ ? peer_->command(int32_t(index), rest, restCount) : vm::kUndefinedAtom;
}

void NetGroupObject::status(const std::string& code, const std::string& level, const std::string& description)
{
    NetStatusEvents::dispatch(this, NetStatusEvents::info(this, code, level, description));
}

} // namespace api
