#include "platform/ios/base/FileErrors.h"

#include "platform/host/darwin/Errno.h"
#include "platform/host/foundation/Error.h"

#include <cerrno>

namespace platform {

namespace {

// By Darwin errno number: both tables read the same rows.
int32_t fromDarwinErrno(long code)
{
    switch (code) {
    case 1: return kNotAFile;
    case 2: return kDoesNotExist;
    case 13: return kAccessDenied;
    case 16: return kInUse;
    case 17: return kDestinationExists;
    case 20: return kNotADirectory;
    case 22:
    case 62:
    case 63: return kIllegalPath;
    case 28:
    case 69: return kInsufficientSpace;
    case 30: return kReadOnlyMedia;
    case 66: return kDirectoryNotEmpty;
    default: return kFileIoError;
    }
}

} // namespace

int32_t fileErrorFromErrno(int linuxErrno)
{
    return fromDarwinErrno(darwin::toDarwinErrno(linuxErrno));
}

int32_t fileErrorFromError(const ns::Error& error)
{
    if (!error.isSet() || error.code == 0)
        return 0;
    if (error.domain.empty())
        return kFileIoError;
    if (error.domain == ns::Error::kCocoaDomain) {
        switch (error.code) {
        case 4:
        case 260: return kDoesNotExist;
        case 255: return kInUse;
        case 257:
        case 513: return kAccessDenied;
        case 258:
        case 514: return kIllegalPath;
        case 640: return kInsufficientSpace;
        default: return kFileIoError;
        }
    }
    if (error.domain == ns::Error::kPosixDomain)
        return fromDarwinErrno(error.code);
    return kFileIoError;
}

} // namespace platform
