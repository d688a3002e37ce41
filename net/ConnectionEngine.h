#pragma once

#include "net/StreamEngine.h"
#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vm {
class Toplevel;
}

namespace net {

// What the connection core needs of the script side to speak for it: the toplevel its values
// belong to, the object encoding of its commands and the URL of the content that connects.
struct ConnectionScript {
    vm::Toplevel* toplevel = nullptr;
    uint32_t objectEncoding = 3;
    std::string contentUrl;
    // The version of the content that connects (0 when unknown).
    int32_t contentVersion = 0;
    // The movie whose code connects: stopping that movie closes the connection.
    const void* movie = nullptr;
    // The connection object's proxy discovery settings ("qladZone", "qladPort", "qladOnly",
    // "qladWait"): off while the zone is -1; the wait is 250 ms with "qladOnly", else 100, when unset.
    int32_t discoveryZone = -1;
    int32_t discoveryPort = 67;
    bool discoveryOnly = false;
    int32_t discoveryWaitMs = -1;
    // The connect command tells the server the object encoding; first-generation content, which
    // has no choice of encoding, does not.
    bool namesObjectEncoding = true;
    // The connection object's "contentType": the content type of a tunnel's requests.
    std::string contentType = "application/x-qfv";
};

// What the connection core tells the script side of one connection. Calls come on the player's
// thread, never from inside a ConnectionPeer call.
class ConnectionListener {
public:
    virtual ~ConnectionListener() = default;
    virtual ConnectionScript connectionScript() = 0;
    // A status of the connection: "NetConnection.Connect.Success" and the like.
    virtual void status(const std::string& code, const std::string& level, const std::string& description) = 0;
    // A status info object as the server sent it, passed on unchanged.
    virtual void statusInfo(vm::Atom info) = 0;
    // A call by name from the server, with its arguments as script values: true when a method
    // of the client ran, `result` then holding what it returned.
    virtual bool serverCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom& result) = 0;
    // The answer to a call sent with a responder: its result, or a status object. True when the
    // responder's handler raised an error.
    virtual bool respond(vm::Atom responder, bool isStatus, vm::Atom value) = 0;
    // Whether the responder has a handler for a status (isStatus) or a result; asked before respond.
    virtual bool responderHandles(vm::Atom, bool) { return true; }
    // A shared-object message from the server: type 19 with AMF0 values, 16 or 15 with AMF3 ones.
    virtual void sharedObjectMessage(int32_t type, const uint8_t* bytes, size_t count) = 0;
    // The connection has closed: whatever was synchronised through it is cut off.
    virtual void connectionClosed() = 0;
    // The connection came up through a proxy that discovery found: its address and the answer's
    // other name-value pairs, in order.
    virtual void routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs) = 0;
};

// The connection core's side of one script NetConnection: the connect command, the numbered
// commands of the connection's native class, the engine queries, and the peer's members.
class ConnectionPeer {
public:
    enum class ConnectAnswer { kStarted, kRefused, kInsideStatusDispatch };
    // A text answer of an engine query; the boolean queries answer through truth.
    struct QueryAnswer {
        bool isNull = true;
        std::string text;
        bool truth = false;
    };

    virtual ~ConnectionPeer() = default;
    // The URL has passed the player's URL policy; null for a connection without a server.
    virtual ConnectAnswer connect(const std::string* url, const vm::Atom* arguments, int32_t count) = 0;
    // Command `method` of the connection's native class (close 1, call 2, add header 3, ...).
    virtual vm::Atom command(int32_t method, const vm::Atom* arguments, int32_t count) = 0;
    virtual QueryAnswer query(int32_t number) = 0;
    // Queues a shared-object message (type 16 or 19), stamped with the player's clock.
    virtual void queueSharedObjectMessage(int32_t type, std::vector<uint8_t> message) = 0;
    virtual bool isConnected() const = 0;
    virtual std::optional<std::string> uri() const = 0;
    virtual std::optional<std::string> proxyType() const = 0;
    virtual void setProxyType(const std::string& type) = 0;
    virtual std::optional<int32_t> maxPeerConnections() const = 0;
    virtual void setMaxPeerConnections(int32_t count) = 0;
    // The connection was made without a server (connect with null).
    virtual bool hasServer() const = 0;
    // The connection is an established peer-to-peer one.
    virtual bool isPeerToPeer() const = 0;
    // A stream of this connection for the peer ID ("connectToWQJ", "directConnections", a peer's
    // ID or a group specifier; null for none); null when the engine cannot make one.
    virtual std::unique_ptr<StreamPeer> createStream(const std::string* peerID, StreamListener& listener) = 0;
    // Moves a server stream of another connection of the same engine onto this one; false, the
    // stream staying where it was, unless both are connected server connections.
    virtual bool attachStream(StreamPeer& stream)
    {
        (void)stream;
        return false;
    }
    // The peer group of the specifier on this peer-to-peer connection; null when it cannot be joined.
    virtual std::unique_ptr<GroupPeer> joinGroup(const std::string& specifier, GroupListener& listener) = 0;
};

// The core of a scheme another connection core hands a connection to ("rtmfp:"), serviced with
// the frames of the connection that handed it on.
class HandedConnection : public ConnectionPeer {
public:
    virtual void service() = 0;
};

// The connection core the player supplies.
class ConnectionEngine {
public:
    virtual ~ConnectionEngine() = default;
    virtual std::unique_ptr<ConnectionPeer> createPeer(ConnectionListener& listener) = 0;
    // The device's network changed; comes on the player's thread.
    virtual void networkChanged() {}
    // The player paused (the application went to the background, say) or resumed; on the player's
    // thread.
    virtual void playerPaused(bool paused) { (void)paused; }
    // The movie is stopped: every connection its code made closes as script would close it.
    virtual void closeForUnload(const void* movie) { (void)movie; }
};

} // namespace net
