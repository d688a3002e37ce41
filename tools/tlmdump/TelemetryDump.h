#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tlmdump {

// The records of a telemetry stream as the runtime sends it, one line each: the class, then the
// members in order. complete is false when the stream breaks off or cannot be read to its end.
std::string dumpStream(const std::vector<uint8_t>& bytes, bool* complete);

} // namespace tlmdump
