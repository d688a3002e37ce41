#include "net/rtmfp/RtmfpChecksum.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpList.h"

namespace net {

uint16_t rtmfpChecksum16(const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < count; i += 2)
        sum += uint32_t(p[i]) << 8 | p[i + 1];
    if (i < count)
        sum += p[i];
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

bool splitTrailing32(const void* bytes, uint32_t count, RtmfpReleasePool* pool, RtmfpBuffer** head,
                     RtmfpBuffer** tail)
{
    if (!bytes || count < 32 || !pool)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    auto* first = new RtmfpBuffer();
    auto* last = new RtmfpBuffer();
    pool->add(first);
    pool->add(last);
    if (!first->init(p, count - 32, 0) || !last->init(p + count - 32, 32, 0))
        return false;
    if (head)
        *head = first;
    if (tail)
        *tail = last;
    return true;
}

} // namespace net
