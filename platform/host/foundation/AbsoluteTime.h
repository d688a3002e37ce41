#pragma once

namespace platform::ns {

// kCFAbsoluteTimeIntervalSince1970: seconds from 1970-01-01 to the 2001-01-01 epoch.
constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// CFAbsoluteTimeGetCurrent: the host clock's wall time in seconds since 2001-01-01T00:00:00Z.
double absoluteTimeGetCurrent();

} // namespace platform::ns
