#pragma once

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"
#include "net/ConnectionEngine.h"
#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace legacy {
class ScriptObject;
}

namespace player {

class LegacyRuntime;
class PlayerToplevel;

// A first-generation NetConnection served by the player's connection core: to a media server
// ("rtmp:", "rtmpt:", "rtmps:", "rtmfp:") or to none (connect with null). The core speaks in
// values of the script VM; they are copied into first-generation values and back here. The
// connection object is its own client: a server reaches its methods by plain name only, never
// the connection's own commands. Statuses go to its "onStatus", and those of level "error" then
// to System's.
class LegacyServerConnection final : public net::ConnectionListener {
public:
    LegacyServerConnection(LegacyRuntime& runtime, net::ConnectionEngine& engine, PlayerToplevel& toplevel, legacy::ScriptObject* netConnection);
    ~LegacyServerConnection() override;
    LegacyServerConnection(const LegacyServerConnection&) = delete;
    LegacyServerConnection& operator=(const LegacyServerConnection&) = delete;

    legacy::ScriptObject* netConnection() const { return netConnection_; }
    // True once started, false refused; nothing from inside a status dispatch of this connection.
    std::optional<bool> connect(const std::string* url, const legacy::ScriptAtom* arguments, int count);
    void close();
    void call(const std::string& command, legacy::ScriptObject* responder, const legacy::ScriptAtom* arguments, int count);
    // The transport's answer to a query (4 connectedProxyType to 10 farNonce); undefined while not connected.
    legacy::ScriptAtom query(int32_t number);
    // Closed or ended, with no status still to come: nothing more reaches script.
    bool finished() const;
    // A status of a first-generation connection object: its "onStatus", then, for level "error", System's.
    static void tellStatus(LegacyRuntime& runtime, legacy::ScriptObject* connection, legacy::ScriptAtom info, const std::string& level);

    // --- ConnectionListener ---
    net::ConnectionScript connectionScript() override;
    void status(const std::string& code, const std::string& level, const std::string& description) override;
    void statusInfo(vm::Atom info) override;
    bool serverCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom& result) override;
    bool respond(vm::Atom responder, bool isStatus, vm::Atom value) override;
    void sharedObjectMessage(int32_t type, const uint8_t* bytes, size_t count) override;
    void connectionClosed() override;
    void routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs) override;

private:
    legacy::ScriptAtom legacyValueOf(vm::Atom value);
    vm::Atom scriptValueOf(legacy::ScriptAtom value);
    void setConnectedMember();

    LegacyRuntime& runtime_;
    PlayerToplevel& toplevel_;
    legacy::HeldScriptObject netConnection_;
    // The calls' responders, by the number the core was given for each.
    std::vector<std::pair<int32_t, legacy::HeldScriptObject>> responders_;
    int32_t nextResponder_ = 1;
    std::unique_ptr<net::ConnectionPeer> peer_;
    // Ends and outcomes of connects and closes still to be told.
    int32_t outcomesAwaited_ = 0;
};

} // namespace player
