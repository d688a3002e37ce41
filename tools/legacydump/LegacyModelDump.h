#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace legacydump {

// The AMF0 values of the bytes as the legacy object model holds them, read under the rules of
// that content version: each value's word and kind, and for each object its table (capacity,
// index, handler bits) and its slots in order (name, value word, attribute bits, holes).
std::string dumpLegacyValues(const std::uint8_t* bytes, std::size_t size, int contentVersion);

}  // namespace legacydump
