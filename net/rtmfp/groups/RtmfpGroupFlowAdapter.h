#pragma once

#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpObject.h"

namespace net {

class RtmfpGroup;

// The listener of every flow a joined group opens towards the server, and so of the flows the
// server opens back on them: hands their events to the group, which tells them apart by the kind
// their metadata gave them. The group detaches it when it leaves, before it closes those flows.
class RtmfpGroupFlowAdapter : public RtmfpObject, public RtmfpFlowListener {
public:
    explicit RtmfpGroupFlowAdapter(RtmfpGroup* group) : group_(group) {}
    void detach() { group_ = nullptr; }

    void onReceiveFlow(RtmfpRecvFlow* flow) override;
    void onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length, uint64_t,
                   uint32_t) override;
    void onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool) override;
    void onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t) override;

private:
    RtmfpGroup* group_;
};

} // namespace net
