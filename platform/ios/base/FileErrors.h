#pragma once

#include <cstdint>

namespace platform::ns {
struct Error;
}

namespace platform {

// Runtime error ids of file operations.
enum FileError : int32_t {
    kFileIoError = 2038,
    kIllegalPath = 3000,
    kAccessDenied = 3001,
    kDoesNotExist = 3003,
    kInsufficientSpace = 3004,
    kNotAFile = 3006,
    kNotADirectory = 3007,
    kReadOnlyMedia = 3008,
    kDirectoryNotEmpty = 3010,
    kDestinationExists = 3011,
    kCannotDelete = 3012,
    kInUse = 3013,
};

// The id of a failed system call's errno (Linux numbering).
int32_t fileErrorFromErrno(int linuxErrno);
// The id of an NSError: 0 for none, by the Cocoa and POSIX (Darwin errno) codes, else 2038.
int32_t fileErrorFromError(const ns::Error& error);

} // namespace platform
