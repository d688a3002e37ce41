#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/StreamEngine.h"

#include <cstdint>
#include <memory>

namespace vm {
class ArrayObject;
}

namespace api {

class NetConnectionObject;

// The native half of a script NetStream: its peer in the stream engine, made by the connection's
// core for the peer ID given (missing when the core could make none: every member that needs it
// raises Error 2154), the client that stream messages reach, and the connection it was made on.
class NetStreamObject : public EventDispatcherObject, private net::StreamListener {
public:
    // The command numbers of the stream's native class that the natives use.
    enum Command : int32_t { kStreamCall = 202 };

    NetStreamObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NetStreamObject() override;

    // --- natives of NetStream ---
    void ctor(vm::VMObject* connection, vm::String* peerID);
    void onResult(int32_t streamID);
    void play(vm::Atom* rest, int32_t restCount);
    vm::Atom get_client();
    void set_client(vm::Atom client);
    uint32_t get_objectEncoding();
    void appendBytes(vm::VMObject* bytes);
    void appendBytesAction(vm::String* action);
    vm::VMObject* get_peerStreams();
    vm::Atom invoke(uint32_t index, vm::Atom* rest, int32_t restCount);
    vm::Atom invokeWithArgsArray(uint32_t index, vm::VMObject* arguments);

private:
    void status(const std::string& code, const std::string& level, const std::string& description) override;
    void streamCall(const std::string& name, const vm::Atom* arguments, int32_t count) override;

    net::StreamPeer* requirePeer();
    // "netStreamCreate" to every monitor whose content may access this stream's content.
    void notifyNetMonitors();

    // Error ids.
    static constexpr int32_t kTooFewArguments = 2001;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotConnected = 2126;
    static constexpr int32_t kConnectFailed = 2129;
    static constexpr int32_t kInvalidStream = 2154;
    static constexpr int32_t kFunctionUrl = 2157;

    std::unique_ptr<net::StreamPeer> peer_;
    NetConnectionObject* connection_ = nullptr;
    vm::VMObject* client_ = nullptr;
    vm::ArrayObject* peerStreams_ = nullptr;
};

} // namespace api
