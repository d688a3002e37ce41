#pragma once

namespace platform::darwin {

// The Darwin number of a Linux errno value (1-10 and 12-34 are equal; EAGAIN, EDEADLK and most
// numbers from 35 on differ). A value without a Darwin counterpart answers EIO (5).
int toDarwinErrno(int linuxErrno);

} // namespace platform::darwin
