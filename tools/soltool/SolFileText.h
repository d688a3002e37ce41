#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace soltool {

// The header fields and the records of a shared-object file, one line each; AMF0 values print
// as a tree, AMF3 records as hexadecimal bytes. A file the store would ignore says why.
std::string describeSharedObjectFile(const std::vector<std::uint8_t>& bytes);

// A file holding the named properties as AMF0 records. Values are numbers, true, false, null,
// or else text.
std::vector<std::uint8_t> makeSharedObjectFile(const std::string& name,
                                               const std::vector<std::pair<std::string, std::string>>& properties);

}  // namespace soltool
