#include "net/stream/MediaComponent.h"

namespace net::stream {

int32_t MediaComponent::release()
{
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

bool MediaComponent::pushSample(StreamSample*, bool)
{
    return false;
}

} // namespace net::stream
