#pragma once

#include "net/ConnectionEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net::rtmp {

// What a connection to a server says in its own commands.

// Where a server connection's URL points: "scheme://host[:port]/app...", the host (an IPv6 one in
// brackets), the port when given (else -1), and the path without its leading "/".
struct ConnectTarget {
    std::string host;
    int32_t port = -1;
    std::string app;
};
std::optional<ConnectTarget> connectTargetOf(const std::string& url);

// The AMF0 values of the connect command a connection opens its server session with (transaction
// `transaction`, the discovery flag `discovered`), then the script's own arguments.
std::vector<uint8_t> connectCommandValues(const ConnectionScript& script, const std::string& playerVersion, const std::string& url,
                                          const std::string& app, int32_t transaction, int32_t discovered, const vm::Atom* arguments,
                                          int32_t count);

// The values of script's `call` (the method's name, a responder or null, then its arguments)
// under transaction `transaction` (0 without a responder).
std::vector<uint8_t> callCommandValues(const ConnectionScript& script, int32_t transaction, const vm::Atom* arguments, int32_t count);

// The values answering a server's call of a connection's or a stream's client: "_result" with what
// the client's method returned, or, when no method ran, "_error" with NetConnection.Call.Failed.
std::vector<uint8_t> serverCallReplyValues(vm::Toplevel* toplevel, uint32_t objectEncoding, double transaction, bool ran, vm::Atom result);

} // namespace net::rtmp
