#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/ConnectionEngine.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vm {
class ArrayObject;
}

namespace storage {
class SharedObjectList;
struct SharedObjectOrigin;
}

namespace api {

class SharedObjectConnectionLink;

// The native half of a script NetConnection: its peer in the player's connection core (missing
// when the player has no core), the client that server calls reach, the object encoding and the
// HTTP idle time-out. Commands of the script half reach the peer as numbered commands of the
// connection's native class; statuses, server calls and responder answers come back through the
// listener.
class NetConnectionObject : public EventDispatcherObject, private net::ConnectionListener {
public:
    // The command numbers of the connection's native class.
    enum Command : int32_t { kConnect = 0, kClose = 1, kCall = 2, kAddHeader = 3 };

    NetConnectionObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NetConnectionObject() override;

    // The native part of the constructor: the encoding the class gives new connections, and the
    // peer.
    void construct(uint32_t defaultObjectEncoding);

    // --- natives of NetConnection ---
    void connect(vm::String* command, vm::Atom* rest, int32_t restCount);
    bool get_connected();
    vm::String* get_uri();
    vm::Atom get_client();
    void set_client(vm::Atom client);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t encoding);
    vm::String* get_proxyType();
    void set_proxyType(vm::String* type);
    vm::String* get_connectedProxyType();
    bool get_usingTLS();
    vm::String* get_protocol();
    vm::String* get_nearID();
    vm::String* get_farID();
    vm::String* get_nearNonce();
    vm::String* get_farNonce();
    vm::VMObject* get_unconnectedPeerStreams();
    uint32_t get_maxPeerConnections();
    void set_maxPeerConnections(uint32_t count);
    void _SetHTTPIdleTimeout(double seconds) { httpIdleTimeout_ = seconds; }
    double get_httpIdleTimeout() const { return httpIdleTimeout_; }
    vm::Atom invoke(uint32_t index, vm::Atom* rest, int32_t restCount);
    vm::Atom invokeWithArgsArray(uint32_t index, vm::VMObject* arguments);

    // The peer in the connection core; null when it is missing.
    net::ConnectionPeer* peer() const { return peer_.get(); }
    // Streams of this connection no peer has joined yet.
    vm::ArrayObject* unconnectedPeerStreams();
    // What remote shared objects connect through; made by the first one, with the security
    // context of the code that connected it.
    SharedObjectConnectionLink& sharedObjectLink(storage::SharedObjectList& list, const storage::SharedObjectOrigin& origin);

private:
    // The engine queries by number.
    enum Query : int32_t {
        kConnectedProxyType = 4,
        kUsingTLS = 5,
        kProtocol = 6,
        kNearID = 7,
        kFarID = 8,
        kNearNonce = 9,
        kFarNonce = 10,
    };
    // Error ids.
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotAcceptedValue = 2008;
    static constexpr int32_t kNotConnected = 2126;
    static constexpr int32_t kConnectFailed = 2129;
    static constexpr int32_t kConnectInsideStatus = 2132;
    static constexpr int32_t kFunctionUrl = 2157;
    static constexpr int32_t kInvalidConnection = 2158;
    static constexpr int32_t kReadOnlyWhileConnected = 1074;
    static constexpr int32_t kDefaultMaxPeerConnections = 8;

    net::ConnectionScript connectionScript() override;
    void status(const std::string& code, const std::string& level, const std::string& description) override;
    void statusInfo(vm::Atom info) override;
    bool serverCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom& result) override;
    bool respond(vm::Atom responder, bool isStatus, vm::Atom value) override;
    bool responderHandles(vm::Atom responder, bool isStatus) override;
    void sharedObjectMessage(int32_t type, const uint8_t* bytes, size_t count) override;
    void connectionClosed() override;
    void routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs) override;

    net::ConnectionPeer* requirePeer();
    // The engine queries run only while connected (ArgumentError 2126).
    net::ConnectionPeer::QueryAnswer query(int32_t number);
    vm::String* queryText(int32_t number);
    vm::Atom runCommand(uint32_t index, const vm::Atom* arguments, int32_t count);
    // Responders of calls in flight stay reachable until their answer comes.
    void keepResponder(vm::Atom responder);
    bool releaseResponder(vm::Atom responder);

    std::unique_ptr<net::ConnectionPeer> peer_;
    std::unique_ptr<SharedObjectConnectionLink> sharedObjects_;
    vm::VMObject* client_ = nullptr;
    vm::ArrayObject* unconnectedPeerStreams_ = nullptr;
    vm::ArrayObject* pendingResponders_ = nullptr;
    uint32_t objectEncoding_ = 3;
    double httpIdleTimeout_ = 0;
};

} // namespace api
