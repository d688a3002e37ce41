#pragma once

#include "storage/SkellanFileString.h"

#include <cstdint>

namespace platform {

// An open file, for reading.
class ISkellanFileReadOnly
{
public:
    virtual ~ISkellanFileReadOnly() = default;
    virtual bool position(int64_t* out) = 0;
    virtual bool size(int64_t* out) = 0;
    // origin 1 counts from 0, 2 from the size, anything else from the position.
    virtual bool seek(int64_t offset, int32_t origin, int64_t* out) = 0;
    virtual bool read(void* buffer, uint32_t count, uint32_t* done) = 0;
    virtual const storage::SkellanFileString& path() const = 0;
    virtual int32_t lastError() const = 0;
};

} // namespace platform
