#include "platform/host/foundation/Error.h"

#include "platform/host/darwin/Errno.h"

namespace platform::ns {

Error Error::posix(int linuxErrno)
{
    return Error{kPosixDomain, darwin::toDarwinErrno(linuxErrno)};
}

} // namespace platform::ns
