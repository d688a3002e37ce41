#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <memory>

namespace api {

class DatagramSocketBackend;

// The native half of a script DatagramSocket: its backend, made by the player's platform factory,
// does the work; the object shuts it down when it is collected.
class DatagramSocketObject : public EventDispatcherObject {
public:
    DatagramSocketObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~DatagramSocketObject() override;

    void bind(int32_t localPort, vm::String* localAddress);
    void connect(vm::String* remoteAddress, int32_t remotePort);
    void receive();
    void close();
    void send(vm::VMObject* bytes, uint32_t offset, uint32_t length, vm::String* address, int32_t port);
    bool get_connected();
    bool get_bound();
    vm::String* get_localAddress();
    vm::String* get_remoteAddress();
    int32_t get_localPort();
    int32_t get_remotePort();

private:
    std::unique_ptr<DatagramSocketBackend> backend_;
};

} // namespace api
