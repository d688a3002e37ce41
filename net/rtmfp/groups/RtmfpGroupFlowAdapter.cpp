#include "net/rtmfp/groups/RtmfpGroupFlowAdapter.h"

#include "net/rtmfp/groups/RtmfpGroup.h"

namespace net {

void RtmfpGroupFlowAdapter::onReceiveFlow(RtmfpRecvFlow* flow)
{
    if (group_)
        group_->onGroupFlow(flow);
}

void RtmfpGroupFlowAdapter::onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length,
                                      uint64_t, uint32_t)
{
    if (group_)
        group_->onGroupMessage(flow, context, bytes, length);
}

void RtmfpGroupFlowAdapter::onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool)
{
    if (group_)
        group_->onGroupFlowClosed(flow, context);
}

void RtmfpGroupFlowAdapter::onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t)
{
    if (group_)
        group_->onGroupFlowException(flow, context);
}

} // namespace net
