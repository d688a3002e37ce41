#pragma once

#include <cstdint>
#include <initializer_list>
#include <thread>

namespace net::stream {

// A stream's threads stop within a pass of their loops; one that takes longer than this to join
// is logged.
constexpr int32_t kSlowJoinMs = 1000;

// Joins the threads already told to stop (those not running are passed over); how long that took,
// in ms. A slow join goes to the player's log under the name of what stopped.
int32_t joinStopped(std::initializer_list<std::thread*> threads, const char* what);

} // namespace net::stream
