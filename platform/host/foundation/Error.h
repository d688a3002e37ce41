#pragma once

#include <string>

namespace platform::ns {

// NSError: a domain and a code. POSIX-domain codes are Darwin errno numbers.
struct Error
{
    static constexpr const char* kPosixDomain = "NSPOSIXErrorDomain";
    static constexpr const char* kCocoaDomain = "NSCocoaErrorDomain";
    static constexpr const char* kOSStatusDomain = "NSOSStatusErrorDomain";

    std::string domain;
    long code = 0;

    // The POSIX-domain error of a Linux errno value.
    static Error posix(int linuxErrno);
    bool isSet() const { return !domain.empty() || code != 0; }
};

} // namespace platform::ns
