#pragma once

#include <cstdint>
#include <string>

namespace platform::darwin {

// sysctlbyname for the string keys the runtime reads. "kern.osrelease" answers the Darwin
// release of the device profile; unknown keys answer false.
bool sysctlString(const char* name, std::string& value);

// sysctlbyname for integer keys: "hw.ncpu" (online processors, at least 1, unless overridden).
// False for unknown keys and for an override below 1 (a failing lookup).
bool sysctlInt(const char* name, int32_t& value);
// Overrides "hw.ncpu" (0 restores the machine's count; negative makes the lookup fail).
void setCpuCount(int32_t count);

// The Darwin release that "kern.osrelease" answers (default "14.0.0", the iOS 7 kernel).
void setOsRelease(const std::string& release);

} // namespace platform::darwin
