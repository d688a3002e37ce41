// The server's side of a joined group's server channel from any bytes: messages on the channel
// (member hints, bootstrap peers) and on the stream data flows the server opens back on it (a
// descriptor first, then fragments, numbers it holds and asks for statistics), into a member whose
// group opened the channel on the server's session, with the clock moving between them.

#include "FuzzRecords.h"
#include "RtmfpFuzzPair.h"

#include "net/rtmfp/groups/RtmfpGroup.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace rtmfpfuzz;

// The server: keeps the member's channel flows, to open flows back on them. The member's other
// flows (requests, duplicates, figures) are taken and let go: kept, a run of any length would hold
// every one it ever opened, and with each the data flow it answers.
struct Server : Host {
    using Host::Host;
    ~Server() override
    {
        if (control) {
            control->close();
            control->release();
        }
        for (RtmfpRecvFlow* flow : received)
            flow->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        flow->setKind(flow->metadata() ? flow->metadata()->metadataKind() : 0);
        if (flow->accept(1 << 20, this, RtmfpRecvFlow::InOrder) && flow->kind() == RtmfpFlowMetadata::GroupControl)
            received.push_back(static_cast<RtmfpRecvFlow*>(flow->retain()));
    }
    RtmfpRecvFlow* channel() const
    {
        for (RtmfpRecvFlow* flow : received)
            if (flow->kind() == RtmfpFlowMetadata::GroupControl)
                return flow;
        return nullptr;
    }
    RtmfpSendFlow* openBack(int32_t kind)
    {
        RtmfpRecvFlow* on = channel();
        if (!on)
            return nullptr;
        RtmfpFlowMetadata descriptor;
        descriptor.setMetadataKind(kind);
        return engine->openReturnFlow(on, &descriptor, 1 << 20, 1, nullptr);
    }

    std::vector<RtmfpRecvFlow*> received;
    // The server's side of the channel: the member takes one such flow.
    RtmfpSendFlow* control = nullptr;
};

// The member: the server's flow becomes its groups' server flow; the group enables the channel
// and multicast.
struct Member : Host, RtmfpMulticastSocketListener, RtmfpGroupHandleListener {
    explicit Member(uint8_t last) : Host(last), manager(new RtmfpGroupManager(engine, this, nullptr)) {}
    ~Member() override
    {
        if (handle) {
            handle->close();
            handle->release();
        }
        manager->shutdown();
        manager->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        if (flow->accept(1 << 20, this, RtmfpRecvFlow::InOrder))
            manager->setServerFlow(flow);
    }
    int32_t openMulticast(RtmfpGroupManager*, void*, const RtmfpSocketAddress&, const RtmfpSocketAddress*,
                          int32_t) override
    {
        return -1;
    }
    void closeMulticast(RtmfpGroupManager*, void*, int32_t) override {}
    void sendMulticast(RtmfpGroupManager*, void*, const uint8_t*, size_t, const RtmfpSocketAddress&) override {}

    RtmfpGroupManager* manager;
    RtmfpGroupHandle* handle = nullptr;
};

using ChannelPair = PairOf<Server, Member>;

void runFor(ChannelPair& p, int turns)
{
    for (int i = 0; i < turns; ++i) {
        p.run();
        clockNow += 5;
    }
}

// A keyed pair whose member joined the group and whose server took the channel; made again when
// an input closed the session or the channel.
ChannelPair* joined()
{
    static std::unique_ptr<ChannelPair> current;
    auto up = [](ChannelPair& p) {
        return p.keyed() && p.a.control && p.b.handle && p.b.handle->group()->serverChannel();
    };
    if (current && up(*current))
        return current.get();
    current = std::make_unique<ChannelPair>();
    ChannelPair& p = *current;
    p.b.handle = p.b.manager->joinGroup("G:0101010c", nullptr, &p.b);
    runFor(p, 50);
    p.a.control = p.a.openBack(RtmfpFlowMetadata::GroupControl);
    if (!up(p))
        std::abort();
    return current.get();
}

} // namespace

// Records of a type byte, a length byte and that many bytes: a message on the channel, a new data
// flow with its first message, a message on the newest data flow, closing it, and time passing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ChannelPair& p = *joined();
    std::vector<RtmfpSendFlow*> flows;
    fuzzrecords::forEachRecord(data, size, [&](uint8_t kind, const std::vector<uint8_t>& record) {
        switch (kind % 5) {
        case 0:
            p.a.control->write(record.data(), record.size());
            break;
        case 1:
            if (RtmfpSendFlow* flow = p.a.openBack(RtmfpFlowMetadata::SignatureFD)) {
                flow->write(record.data(), record.size());
                flows.push_back(flow);
            }
            break;
        case 2:
            if (!flows.empty())
                flows.back()->write(record.data(), record.size());
            break;
        case 3:
            if (!flows.empty()) {
                flows.back()->close();
                flows.back()->release();
                flows.pop_back();
            }
            break;
        default:
            clockNow += record.empty() ? 1 : record[0] * 40u;
            break;
        }
        runFor(p, 4);
    });
    for (RtmfpSendFlow* flow : flows) {
        flow->close();
        flow->release();
    }
    runFor(p, 20);
    return 0;
}
