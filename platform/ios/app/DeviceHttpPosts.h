#pragma once

#include "net/rtmp/TransportOptions.h"

#include <cstdint>
#include <functional>

namespace platform {

// The connections' HTTP posts over the platform's blocking HTTP request; `clockMs` is the
// player's millisecond clock, which bounds the waits.
net::rtmp::HttpPosts deviceHttpPosts(std::function<int64_t()> clockMs);

} // namespace platform
