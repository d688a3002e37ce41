#pragma once

#include <cstdint>

namespace platform::darwin {

// task_info's user and system time of the process, in microseconds (getrusage); 0 when it
// cannot be read.
uint64_t processCpuMicroseconds();

// task_info's resident size of the process, in bytes (/proc/self/statm's resident pages); 0 when
// it cannot be read.
uint64_t residentBytes();

} // namespace platform::darwin
