#include "net/rtmfp/RtmfpFlowSyncTable.h"

#include "net/rtmfp/RtmfpRecvFlow.h"

#include <algorithm>

namespace net {

RtmfpFlowSyncTable::~RtmfpFlowSyncTable()
{
    for (auto& entry : groups_)
        releaseGroup(entry.second);
}

void RtmfpFlowSyncTable::releaseGroup(Group& group)
{
    for (Member& member : group.members) {
        if (member.flow->deliveryMode() == RtmfpRecvFlow::Paused)
            member.flow->setDeliveryMode(member.mode);
        member.flow->release();
    }
    group.members.clear();
}

bool RtmfpFlowSyncTable::addToSyncGroup(RtmfpRecvFlow* flow, uint32_t syncId, int32_t count)
{
    if (!flow)
        return false;
    auto at = groups_.find(syncId);
    if (at == groups_.end())
        at = groups_.emplace(syncId, Group{count, {}}).first;
    Group& group = at->second;
    if (std::any_of(group.members.begin(), group.members.end(), [flow](const Member& m) { return m.flow == flow; }))
        return true;
    int32_t mode = flow->deliveryMode();
    group.members.push_back(Member{static_cast<RtmfpRecvFlow*>(retain(flow)), mode});
    if (mode == RtmfpRecvFlow::InOrder)
        flow->setDeliveryMode(RtmfpRecvFlow::Paused);
    if (static_cast<int32_t>(group.members.size()) >= group.target) {
        releaseGroup(group);
        groups_.erase(at);
    }
    return true;
}

} // namespace net
