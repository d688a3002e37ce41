#pragma once

#include "platform/ios/base/ISkellanFileReadOnly.h"

namespace platform {

// An open file, for reading and writing.
class ISkellanFile : public ISkellanFileReadOnly
{
public:
    virtual bool truncate() = 0;
    // Write or append only while the volume has more than a hundredth of its space free.
    virtual bool writeIfSpace(const void* buffer, uint32_t length) = 0;
    virtual bool flush() = 0;
    virtual bool appendIfSpace(const void* buffer, uint32_t length) = 0;
    virtual bool write(const void* buffer, uint32_t length) = 0;
    virtual bool append(const void* buffer, uint32_t length) = 0;
    virtual void setDeleteOnClose(bool flag) = 0;
};

} // namespace platform
