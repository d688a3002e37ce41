#pragma once

#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpObject.h"

namespace net {

// What the engine knows of its peer-group layer, which lives in a library above it: the listener
// of every group flow a peer opens, and the groups to close when the engine shuts down.
class RtmfpGroupLayer : public RtmfpObject, public RtmfpFlowListener {
public:
    virtual void closeAll() = 0;
};

} // namespace net
