#pragma once

#include <string_view>

namespace net {

// The names of the stream and connection methods that a message from the other end may never
// invoke by name on a client object (compared without regard to case): a server must not play,
// publish, close or call through the client it talks to.
bool isReservedHandler(std::string_view name);

} // namespace net
