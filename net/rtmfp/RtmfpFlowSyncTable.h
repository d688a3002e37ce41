#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstdint>
#include <map>
#include <vector>

namespace net {

class RtmfpRecvFlow;

// Receiving flows that must start delivering together: each waits paused until its group has
// the promised number of members.
class RtmfpFlowSyncTable : public RtmfpObject {
public:
    ~RtmfpFlowSyncTable() override;
    bool addToSyncGroup(RtmfpRecvFlow* flow, uint32_t syncId, int32_t count);

private:
    struct Member {
        RtmfpRecvFlow* flow;
        int32_t mode;
    };
    struct Group {
        int32_t target;
        std::vector<Member> members;
    };
    static void releaseGroup(Group& group);
    std::map<uint32_t, Group> groups_;
};

} // namespace net
