#pragma once

#include "legacy/LegacyNativeCall.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace player {

class LegacyRuntime;
class LegacyNetworkHost;

// The first-generation XMLSocket natives (class 400: connect 0, send 1, close 2) and the connect
// attempts they keep. An attempt's failure (policy, allow-list, connection, time-out) is told to
// script once, as "onConnect"(false) when its deadline passes; success is told at once.
class LegacyXmlSockets
{
public:
    enum Method : int32_t { kConnect = 0, kSend = 1, kClose = 2 };
    static constexpr int32_t kClassNumber = 400;

    explicit LegacyXmlSockets(LegacyRuntime& runtime);
    ~LegacyXmlSockets();
    LegacyXmlSockets(const LegacyXmlSockets&) = delete;
    LegacyXmlSockets& operator=(const LegacyXmlSockets&) = delete;

    static void native(legacy::LegacyNativeCall& call);
    // The player's network tick: attempts past their deadline fail.
    void checkSocketTimeouts();
    size_t pendingAttempts() const { return records_.size(); }

    // One object's socket side, the object's native data; defined in the source.
    struct Link;

private:
    struct Record
    {
        int32_t deadline = 0;
        bool failed = false;
        bool expired = false;
        // Cleared when the object goes.
        Link* target = nullptr;
    };

    bool connect(legacy::ScriptObject* object, const legacy::ScriptAtom* arguments, int argumentCount);
    void send(legacy::ScriptObject* object, const legacy::ScriptAtom* arguments, int argumentCount);
    void startPolicyStep(Link& link, const std::string& host, int32_t port);
    void openSocket(Link& link, const std::string& host, int32_t port);
    void report(Link& link, bool success);
    void callHandler(Link& link, const char* name, const legacy::ScriptAtom* arguments, int count);
    void forget(Link& link);
    static void releaseLink(void* link);
    Link* linkOf(legacy::ScriptObject* object, bool make);

    friend struct Link;
    LegacyRuntime& runtime_;
    std::vector<std::unique_ptr<Record>> records_;
    std::vector<Link*> links_;
};

} // namespace player
