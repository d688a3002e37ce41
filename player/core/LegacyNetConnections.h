#pragma once

#include "legacy/LegacyNativeCall.h"

#include <memory>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace player {

class LegacyRuntime;
class RemotingConnection;

// The first-generation NetConnection natives (connect 0, close 1, call 2, addHeader 3) for
// connections to "http:" and "https:" gateways, and the remoting connections they made. A
// connection stays until it is closed and its last answer has come.
class LegacyNetConnections
{
public:
    enum Method : int32_t { kConnect = 0, kClose = 1, kCall = 2, kAddHeader = 3 };

    explicit LegacyNetConnections(LegacyRuntime& runtime);
    ~LegacyNetConnections();
    LegacyNetConnections(const LegacyNetConnections&) = delete;
    LegacyNetConnections& operator=(const LegacyNetConnections&) = delete;

    static void native(legacy::LegacyNativeCall& call);
    // The frame's calls, one request for each connection, before the player sends its requests;
    // the connections that are done go.
    void flush();
    // The connection whose request answers into the receiving object; null for none.
    RemotingConnection* answering(const void* receiver) const;

private:
    bool connect(legacy::ScriptObject* object, const legacy::ScriptAtom* arguments, int count);
    // The connection's open remoting connection, null when it has none.
    RemotingConnection* openOf(const legacy::ScriptObject* object) const;

    LegacyRuntime& runtime_;
    std::vector<std::unique_ptr<RemotingConnection>> connections_;
};

} // namespace player
