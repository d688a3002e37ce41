#include "api/natives/net/ServerSocketObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/SocketObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "player/core/script/PlayerQvmCore.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <string>

namespace api {

namespace {
constexpr int32_t kSocketClassId = 322;
}

ServerSocketObject::ServerSocketObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

ServerSocketObject::~ServerSocketObject() = default;

void ServerSocketObject::internalBind(uint32_t localPort, vm::String* localAddress)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (socket_ || closed_)
        toplevel->throwError(vm::kClassIOError, kInvalidSocket);
    if (localPort > 65535)
        toplevel->throwRangeError(kInvalidPort);
    std::string address = NetText::utf8Of(localAddress);
    if (address.empty())
        address = "0.0.0.0";
    player::PlayerSystemServices* services = toplevel->systemServices();
    net::SocketEngine* engine = services ? services->socketEngine() : nullptr;
    auto why = net::SocketEngine::BindFailure::notBound;
    if (engine)
        socket_ = engine->bind(address, int32_t(localPort), &why);
    if (!socket_ && why == net::SocketEngine::BindFailure::notNumeric)
        toplevel->throwArgumentError(kInvalidParameter);
    if (!socket_)
        toplevel->throwError(vm::kClassIOError, kInvalidSocket);
}

void ServerSocketObject::internalListen(int32_t backlog)
{
    if (!socket_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    if (backlog < 0)
        toplevel()->throwRangeError(kOutOfBounds);
    if (!listening_ && !socket_->listen(backlog, *this))
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    listening_ = true;
}

void ServerSocketObject::internalClose()
{
    if (!socket_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    socket_.reset();
    listening_ = false;
    closed_ = true;
}

vm::String* ServerSocketObject::get_localAddress()
{
    return socket_ ? NetText::stringOf(core(), socket_->localAddress()) : nullptr;
}

int32_t ServerSocketObject::get_localPort()
{
    return socket_ ? socket_->localPort() : 0;
}

void ServerSocketObject::accepted(std::unique_ptr<net::SocketConnection> connection)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::ClassClosure* sockets = toplevel->playerClass(kSocketClassId);
    player::PlayerQvmCore::ScriptEntry scriptEntry(playerCore());
    vm::Atom receiver = sockets->toAtom();
    auto* socket = static_cast<SocketObject*>(vm::atomPointer(sockets->construct(0, &receiver)));
    socket->attachAccepted(std::move(connection));
    dispatchServerSocketConnectEvent(socket);
}

} // namespace api
