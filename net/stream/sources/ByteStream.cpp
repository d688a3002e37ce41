#include "net/stream/sources/ByteStream.h"

namespace net {

void ByteStream::lock(bool restore)
{
    mutex_.lock();
    if (!restore)
        return;
    if (savedPosition_ >= 0) {
        seek(savedPosition_, kFromBeginning);
    } else {
        int64_t position = 0;
        if (tell(position))
            savedPosition_ = position;
    }
}

void ByteStream::unlock(bool save)
{
    if (save) {
        int64_t position = 0;
        if (tell(position))
            savedPosition_ = position;
    }
    mutex_.unlock();
}

bool ByteStream::readAll(uint8_t* destination, int32_t length)
{
    int32_t count = 0;
    return read(destination, length, count) && count == length;
}

} // namespace net
