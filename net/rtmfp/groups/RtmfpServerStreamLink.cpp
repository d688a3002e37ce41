#include "net/rtmfp/groups/RtmfpServerStreamLink.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroup.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint32_t kSendingCapacity = 65536;
constexpr int kSendingPriority = 1;
constexpr uint64_t kMulticastFragments = 13;
constexpr uint64_t kMulticastBytes = 14;

bool appendValue(uint64_t type, uint64_t value, RtmfpBuffer* out)
{
    uint8_t bytes[10];
    size_t n = writeVlu(value, bytes);
    return appendOption(type, bytes, static_cast<uint32_t>(n), out) != 0;
}

bool numbered(uint8_t type, uint64_t value, RtmfpBuffer* out)
{
    return out->append(&type, 1) && appendVlu(value, out) != 0;
}

} // namespace

RtmfpServerStreamLink::RtmfpServerStreamLink(RtmfpMediaStream* stream, RtmfpRecvFlow* receiving)
    : stream_(static_cast<RtmfpMediaStream*>(stream->retain())),
      receiving_(static_cast<RtmfpRecvFlow*>(receiving->retain()))
{
}

RtmfpServerStreamLink::~RtmfpServerStreamLink()
{
    if (sending_)
        sending_->release();
    receiving_->release();
    stream_->release();
}

bool RtmfpServerStreamLink::send(const uint8_t* bytes, size_t length, const int32_t* limits)
{
    if (closed_)
        return false;
    if (!sending_) {
        RtmfpFlowMetadata descriptor;
        descriptor.setMetadataKind(RtmfpFlowMetadata::SignatureFC);
        sending_ = receiving_->engine()->openReturnFlow(receiving_, &descriptor, kSendingCapacity, kSendingPriority,
                                                        this);
        if (!sending_)
            return false;
        sending_->setListener(receiving_->listener());
        sending_->setKind(RtmfpFlowMetadata::SignatureFC);
    }
    return sending_->isOpen() && sending_->write(bytes, length, limits);
}

bool RtmfpServerStreamLink::request(uint64_t sequence)
{
    RtmfpBuffer message;
    const int32_t limits[2] = {RequestLimit, RequestLimit};
    return numbered(Request, sequence, &message) && send(message.data(), message.length(), limits);
}

bool RtmfpServerStreamLink::sendDuplicate(uint64_t sequence)
{
    RtmfpBuffer message;
    return numbered(Duplicate, sequence, &message) && send(message.data(), message.length(), nullptr);
}

bool RtmfpServerStreamLink::sendStatistics(const RtmfpStreamStats* multicast)
{
    RtmfpBuffer message;
    uint8_t type = Statistics;
    bool written = message.append(&type, 1);
    if (multicast)
        written = written && appendValue(kMulticastFragments, multicast->fragments, &message)
                  && appendValue(kMulticastBytes, multicast->bytes, &message);
    for (uint64_t i = 0; i < 5; ++i)
        written = written && appendValue(i, counters[i], &message);
    // The stream keeps bytes before fragments; the figures go fragments first.
    const uint64_t* figures = stream_->counters;
    for (uint64_t i = 0; i < 8; ++i)
        written = written && appendValue(5 + i, figures[i ^ 1], &message);
    return written && send(message.data(), message.length(), nullptr);
}

void RtmfpServerStreamLink::countNotified(uint64_t first, uint64_t count, size_t bytes)
{
    if (!count)
        return;
    counters[0] = std::max(counters[0], first + count - 1);
    counters[1] += count;
    counters[2] += bytes;
}

void RtmfpServerStreamLink::countReceived(size_t bytes)
{
    counters[3] += 1;
    counters[4] += bytes;
}

void RtmfpServerStreamLink::close(const RtmfpStreamStats* multicast)
{
    if (closed_)
        return;
    if (sending_ && sending_->isOpen())
        sendStatistics(multicast);
    closed_ = true;
    if (sending_)
        sending_->close();
    receiving_->close();
}

} // namespace net
