#pragma once

#include "net/ConnectionEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net::rtmp {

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

} // namespace net::rtmp
