#pragma once

#include <string_view>

namespace net {

// The names of the stream and connection methods that a message from the other end may never
// invoke by name on a client object (compared without regard to case): a server must not play,
// publish, close or call through the client it talks to.
bool isReservedHandler(std::string_view name);

// The data message in which a publisher tells its players whether they may capture its sound and
// pictures (two booleans); no handler is called by it.
inline constexpr const char* kSampleAccessHandler = "|RtmpSampleAccess";

} // namespace net
