#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace legacy {
class LegacyContext;
class ScriptAtom;
}  // namespace legacy

namespace amfdump {

// The values in AMF0 bytes, one line per value, members indented under their object. Objects
// met again print as references; reading stops at the first malformed byte, which is reported.
std::string printAmfValues(const std::uint8_t* bytes, std::size_t size, int contentVersion);
// One value already read, in the same form.
std::string printLegacyValue(legacy::LegacyContext& context, const legacy::ScriptAtom& value);

}  // namespace amfdump
