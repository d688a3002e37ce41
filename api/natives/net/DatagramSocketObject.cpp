#include "api/natives/net/DatagramSocketObject.h"

#include "api/natives/net/DatagramSocketBackend.h"
#include "api/natives/net/NetText.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/types/Toplevel.h"

namespace api {

DatagramSocketObject::DatagramSocketObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate),
      backend_(PlatformFactory::of(static_cast<player::PlayerToplevel*>(toplevel())->playerCore()->player())
                   .makeDatagramSocket(this))
{
}

DatagramSocketObject::~DatagramSocketObject() = default;

void DatagramSocketObject::bind(int32_t localPort, vm::String* localAddress)
{
    backend_->bind(localPort, localAddress);
}

void DatagramSocketObject::connect(vm::String* remoteAddress, int32_t remotePort)
{
    backend_->connect(remoteAddress, remotePort);
}

void DatagramSocketObject::receive()
{
    backend_->receive();
}

void DatagramSocketObject::close()
{
    backend_->close();
}

void DatagramSocketObject::send(vm::VMObject* bytes, uint32_t offset, uint32_t length, vm::String* address, int32_t port)
{
    // The script signature admits only ByteArrays (or null).
    backend_->send(static_cast<vm::ByteArrayObject*>(bytes), offset, length, address, port);
}

bool DatagramSocketObject::get_connected()
{
    return backend_->connected();
}

bool DatagramSocketObject::get_bound()
{
    return backend_->bound();
}

vm::String* DatagramSocketObject::get_localAddress()
{
    return backend_->hasSocket() ? NetText::stringOf(core(), backend_->localAddress()) : nullptr;
}

vm::String* DatagramSocketObject::get_remoteAddress()
{
    return backend_->hasSocket() ? NetText::stringOf(core(), backend_->remoteAddress()) : nullptr;
}

int32_t DatagramSocketObject::get_localPort()
{
    return backend_->localPort();
}

int32_t DatagramSocketObject::get_remotePort()
{
    return backend_->remotePort();
}

} // namespace api
