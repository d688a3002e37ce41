#pragma once

#include "gc/GCRoot.h"
#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"
#include "net/RemotingPacket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace player {

class CorePlayer;
class LegacyRuntime;

// The calls of a first-generation NetConnection to an HTTP gateway: the calls of a frame go as the
// bodies of one AMF packet posted through the player's request queue, with the headers kept by
// name, and the gateway's answer is routed to the calls' responders and to the connection's own
// methods. It holds the connection object, the responders and each request's receiving object
// for the collector until the connection is closed and no answer is awaited.
class RemotingConnection final : public gc::GCRoot {
public:
    // A gateway's answer is read whole before it is decoded; a larger one fails the calls.
    static constexpr size_t kMaxAnswer = 16 * 1024 * 1024;

    RemotingConnection(LegacyRuntime& runtime, CorePlayer& player, legacy::ScriptObject* netConnection, std::string gatewayUrl);
    ~RemotingConnection() override;

    legacy::ScriptObject* netConnection() const { return netConnection_; }
    // Replaces the header of the name (ignoring ASCII case) or adds it; an undefined or null value removes it.
    void addHeader(const std::string& name, bool mustUnderstand, legacy::ScriptAtom value);
    // A call with its arguments; a responder gets the next id of the connection, the answer's path.
    void call(const std::string& command, legacy::ScriptObject* responder, const legacy::ScriptAtom* arguments, int count);
    // The calls made since the last flush, as one request.
    void flush();
    // Flushes, reports a status of its own and takes no more calls.
    void close();
    bool isClosed() const { return closed_; }
    // Closed and no answer awaited: nothing more reaches the connection.
    bool finished() const { return closed_ && requests_.empty(); }

    // The request whose answer goes to the receiving object, or false when it is not this connection's.
    bool receives(const void* receiver) const;
    void appendAnswer(const void* receiver, const uint8_t* bytes, size_t length);
    void finishAnswer(const void* receiver);
    // The request failed: its HTTP status, 0 when it has none; refused: the security checks stopped it.
    void failAnswer(const void* receiver, int32_t httpStatus, bool refused);

    bool gcTrace(gc::GC* collector, size_t cursor) override;

private:
    struct Request {
        legacy::HeldScriptObject receiver;
        std::vector<uint8_t> answer;
        bool tooLarge = false;
    };

    std::vector<uint8_t> encode(legacy::ScriptAtom value);
    std::vector<Request>::iterator requestOf(const void* receiver);
    void endRequest(std::vector<Request>::iterator request);
    void reportStatus(const char* level, const std::string& code, const std::string& description);
    // One header or body of an answer; false when nothing handled it.
    bool dispatch(const std::string& uri, legacy::ScriptAtom value, bool isBody, std::vector<int32_t>& answered);
    void hold(legacy::ScriptObject* object);
    void letGo(legacy::ScriptObject* object);

    LegacyRuntime& runtime_;
    CorePlayer& player_;
    legacy::HeldScriptObject netConnection_;
    std::string gatewayUrl_;
    net::RemotingPacket packet_ {0};
    std::vector<std::pair<int32_t, legacy::HeldScriptObject>> responders_;
    int32_t nextResponder_ = 1;
    std::vector<Request> requests_;
    bool closed_ = false;
};

} // namespace player
