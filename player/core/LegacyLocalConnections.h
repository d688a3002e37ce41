#pragma once

#include "legacy/LegacyNativeCall.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace net {
class LocalConnectionRegistry;
}

namespace player {

class LegacyNetworkHost;
class LegacyRuntime;

// The first-generation LocalConnection natives (class 2200) and the player's two transports over
// the shared segments: a listener per connected object, the queue of sent messages, and the
// per-tick poll that takes this player's messages from the slot and writes the next one.
class LegacyLocalConnections
{
public:
    enum Method : int32_t { kConnect = 0, kSend = 1, kClose = 2, kDomain = 3, kGetIsPerUser = 4, kSetIsPerUser = 5, kConstruct = 6 };
    static constexpr int32_t kClassNumber = 2200;
    // The header version this player's listeners understand.
    static constexpr char kHeaderVersion = '3';

    explicit LegacyLocalConnections(LegacyRuntime& runtime);
    ~LegacyLocalConnections();
    LegacyLocalConnections(const LegacyLocalConnections&) = delete;
    LegacyLocalConnections& operator=(const LegacyLocalConnections&) = delete;

    static void native(legacy::LegacyNativeCall& call);
    // The player's network tick.
    void poll();
    static bool isReservedMethod(const std::string& name);

    struct Record;

private:
    struct Listener
    {
        int32_t sandboxType = 0;
        Record* record = nullptr;
        std::string name;
    };
    struct Outgoing
    {
        int32_t headerVersion = 0;
        int32_t senderVersion = 0;
        int32_t sandboxType = 0;
        // Null once the sender went: its status is then told to nobody.
        Record* sender = nullptr;
        std::vector<uint8_t> bytes;
    };
    struct Transport
    {
        net::LocalConnectionRegistry* area = nullptr;
        std::vector<Listener> listeners;
        std::deque<Outgoing> outgoing;
    };
    // What the receiver read from a message's header.
    struct Header
    {
        int32_t format = 0;
        std::string domain;
        bool exact = false;
        bool https = true;
        int32_t sandboxType = 1;
        std::string method;
    };

    bool connect(Record& record, const legacy::ScriptAtom* arguments, int argumentCount);
    bool send(Record& record, const legacy::ScriptAtom* arguments, int argumentCount);
    bool close(Record& record);
    Transport* transportOf(Record& record);
    bool unregister(Transport& transport, Record& record);
    std::string domainOf(bool exact);
    void pollTransport(Transport& transport);
    void deliver(Record& receiver, const std::vector<uint8_t>& message);
    bool authorise(Record& receiver, const Header& header);
    void reportStatus(Record* sender, bool delivered);
    void forget(Record& record);
    static void releaseRecord(void* record);
    static Record* recordOf(legacy::ScriptObject* object);

    friend struct Record;
    LegacyRuntime& runtime_;
    Transport transports_[2];
    std::vector<Record*> records_;
};

} // namespace player
