#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The platform's source of cryptographic random bytes, one per request.
class PlatformRandomSource
{
public:
    enum Result : int32_t { kFilled = 0, kNoBuffer = 1, kGeneratorFailed = 2 };

    Result fill(void* buffer, size_t length);
};

} // namespace platform
