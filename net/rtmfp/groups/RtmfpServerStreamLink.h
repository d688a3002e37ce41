#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpMediaStream;
class RtmfpRecvFlow;
class RtmfpSendFlow;
struct RtmfpStreamStats;

// A multicast stream's way to the server side: the data flow the server opened back on the
// group's server channel (fragments, numbers it holds, asks for figures) and, opened on first
// need, a flow back to it (requests for fragments, duplicates, figures).
class RtmfpServerStreamLink : public RtmfpObject {
public:
    enum Message : uint8_t {
        Fragment = 0x20,
        Available = 0x22,
        Statistics = 0x25,
        Request = 0x2b,
        Duplicate = 0x2d,
    };
    // Message limits of a request, ms.
    static constexpr int32_t RequestLimit = 2000;

    RtmfpServerStreamLink(RtmfpMediaStream* stream, RtmfpRecvFlow* receiving);
    ~RtmfpServerStreamLink() override;

    bool request(uint64_t sequence);
    bool sendDuplicate(uint64_t sequence);
    // The link's five figures and the stream's eight, with what the group received of the stream
    // by IP multicast when it knows that.
    bool sendStatistics(const RtmfpStreamStats* multicast);
    // A message the stream took from the server side.
    void countNotified(uint64_t first, uint64_t count, size_t bytes);
    void countReceived(size_t bytes);
    // Sends the figures first while the flow back is open.
    void close(const RtmfpStreamStats* multicast);

    RtmfpMediaStream* stream() const { return stream_; }
    RtmfpRecvFlow* receiving() const { return receiving_; }
    RtmfpSendFlow* sending() const { return sending_; }
    // Highest fragment number notified, fragments notified, bytes notified, fragments received
    // over the link, bytes received over the link.
    uint64_t counters[5] = {};

private:
    bool send(const uint8_t* bytes, size_t length, const int32_t* limits);

    RtmfpMediaStream* stream_;
    RtmfpRecvFlow* receiving_;
    RtmfpSendFlow* sending_ = nullptr;
    bool closed_ = false;
};

} // namespace net
