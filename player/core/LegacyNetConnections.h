#pragma once

#include "legacy/LegacyNativeCall.h"

#include <memory>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace player {

class LegacyRuntime;
class LegacyServerConnection;
class RemotingConnection;

// The first-generation NetConnection natives (connect 0, close 1, call 2, addHeader 3 and the
// transport's queries 4 to 10): connections to "http:" and "https:" gateways are remoting
// connections, which stay until they are closed and their last answer has come; connections to
// media servers and to none (null) go through the player's connection core and stay while they
// are connected or their outcome is still to be told.
class LegacyNetConnections
{
public:
    enum Method : int32_t { kConnect = 0, kClose = 1, kCall = 2, kAddHeader = 3, kFirstQuery = 4, kLastQuery = 10 };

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
    // True, false, or undefined when the connection is telling a status.
    legacy::ScriptAtom connect(legacy::ScriptObject* object, const legacy::ScriptAtom* arguments, int count);
    legacy::ScriptAtom connectToServer(legacy::ScriptObject* object, const std::string* url, const legacy::ScriptAtom* arguments, int count);
    // The connection's open remoting connection, null when it has none.
    RemotingConnection* openOf(const legacy::ScriptObject* object) const;
    // The connection's server connection (open or not), null when it has none.
    LegacyServerConnection* serverOf(const legacy::ScriptObject* object) const;

    LegacyRuntime& runtime_;
    std::vector<std::unique_ptr<RemotingConnection>> connections_;
    std::vector<std::unique_ptr<LegacyServerConnection>> servers_;
};

} // namespace player
