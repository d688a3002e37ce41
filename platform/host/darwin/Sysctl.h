#pragma once

#include <string>

namespace platform::darwin {

// sysctlbyname for the string keys the runtime reads. "kern.osrelease" answers the Darwin
// release of the device profile; unknown keys answer false.
bool sysctlString(const char* name, std::string& value);

// The Darwin release that "kern.osrelease" answers (default "14.0.0", the iOS 7 kernel).
void setOsRelease(const std::string& release);

} // namespace platform::darwin
