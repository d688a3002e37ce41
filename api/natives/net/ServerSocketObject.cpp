#include "api/natives/net/ServerSocketObject.h"

#include "api/natives/net/NetText.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <string>

namespace api {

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
    if (engine)
        socket_ = engine->bind(address, int32_t(localPort));
    if (!socket_)
        toplevel->throwError(vm::kClassIOError, kInvalidSocket);
}

void ServerSocketObject::internalListen(int32_t backlog)
{
    if (!socket_)
        toplevel()->throwError(vm::kClassIOError, kInvalidSocket);
    if (backlog < 0)
        toplevel()->throwRangeError(kOutOfBounds);
    if (!listening_ && !socket_->listen(backlog))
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

} // namespace api
