#pragma once

namespace platform::ca {

// CACurrentMediaTime: the host clock's monotonic reading in seconds.
double currentMediaTime();

} // namespace platform::ca
