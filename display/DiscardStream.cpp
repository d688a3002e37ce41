#include "display/DiscardStream.h"

namespace display {

void DiscardStream::pushData(const uint8_t* bytes, int32_t length, bool)
{
    if (length < 1)
        return;
    addBytesReceived(length);
    appendData(bytes, length);
}

void DiscardStream::setBytesTotal(int32_t total)
{
    storeBytesTotal(total);
}

void DiscardStream::streamDone(uint32_t, int32_t)
{
    delete this;
}

} // namespace display
