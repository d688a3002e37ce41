#include "net/rtmfp/RtmfpObject.h"

namespace net {

RtmfpObject* RtmfpObject::release()
{
    if (--count_ == 0) {
        delete this;
        return nullptr;
    }
    return count_ > 0 ? this : nullptr;
}

} // namespace net
