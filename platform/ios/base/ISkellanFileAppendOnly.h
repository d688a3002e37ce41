#pragma once

#include <cstdint>

namespace platform {

// An open file that only grows.
class ISkellanFileAppendOnly
{
public:
    virtual ~ISkellanFileAppendOnly() = default;
    virtual bool appendIfSpace(const void* buffer, uint32_t length) = 0;
};

} // namespace platform
