#pragma once

#include <cstdint>
#include <string>

namespace platform::darwin {

// sysctlbyname for the string keys the runtime reads: "kern.osrelease" and "hw.machine" answer
// the device profile's Darwin release and machine; unknown keys answer false.
bool sysctlString(const char* name, std::string& value);

// sysctlbyname for integer keys: "hw.ncpu" (online processors, at least 1, unless overridden).
// False for unknown keys and for an override below 1 (a failing lookup).
bool sysctlInt(const char* name, int32_t& value);
// Overrides "hw.ncpu" (0 restores the machine's count; negative makes the lookup fail).
void setCpuCount(int32_t count);

} // namespace platform::darwin
