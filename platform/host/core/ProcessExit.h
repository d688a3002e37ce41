#pragma once

namespace platform::host {

// Ends the process at once with the status: buffered output is flushed, nothing else runs (no
// static destructors, no exit handlers), as the device's process exit does.
[[noreturn]] void exitProcess(int status);

} // namespace platform::host
