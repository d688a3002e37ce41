// Group messages from any bytes: a neighbor's peer list and a media stream's descriptor, fragment
// and availability messages read within their bytes, and what reads writes back to bytes that
// read the same; and a run of fragment, availability and descriptor messages into a stream of a
// group joined on a loopback engine, its timers run between them.

#include "FuzzRecords.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/groups/RtmfpPeerList.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One engine on loopback in one group for the whole run; every stream it is told of plays.
struct JoinedGroup : net::RtmfpFlowListener, net::RtmfpGroupListener {
    JoinedGroup()
    {
        host.open(0, 0);
        provider = net::RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = net::RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
        mesh = net::joinGroup(engine, "fuzz", nullptr, this, this);
        if (!mesh)
            std::abort();
    }
    void onStreamAnnounced(net::RtmfpGroupMesh*, void*, net::RtmfpMediaSubscriber* stream) override
    {
        stream->start(nullptr, mode);
    }

    net::RtmfpUdpHost host;
    net::RtmfpCryptoProvider* provider = nullptr;
    net::RtmfpSignatureCodec codec;
    net::RtmfpEngine* engine = nullptr;
    net::RtmfpGroupMesh* mesh = nullptr;
    int mode = 0;
};

// Records of a type byte, a length byte and that many bytes: fragment messages, availability
// bodies, numbers the server side holds, descriptors of other streams, and turns of the timers.
void intoJoinedGroup(const uint8_t* body, size_t length)
{
    static JoinedGroup* group = new JoinedGroup();
    if (length < 1)
        return;
    group->mode = body[0] & 1;
    uint8_t id[32];
    std::memset(id, 0x46, sizeof id);
    net::RtmfpBuffer descriptor;
    uint8_t type = net::media::Descriptor;
    descriptor.append(&type, 1);
    net::appendOption(1, id, sizeof id, &descriptor);
    net::RtmfpMediaStream* found = group->mesh->onStreamAnnouncedBy(descriptor.data(), descriptor.length());
    net::RtmfpMediaSubscriber* stream = found ? found->asSubscriber() : nullptr;
    if (!stream)
        std::abort();
    stream->retain();
    stream->setWindowDuration(40 + body[0]);
    std::vector<net::RtmfpMediaStream*> others;
    fuzzrecords::forEachRecord(body + 1, length - 1, [&](uint8_t kind, const std::vector<uint8_t>& record) {
        switch (kind % 5) {
        case 0:
            stream->onFragmentMessage(nullptr, record.data(), record.size());
            break;
        case 1: {
            net::RtmfpRangeSet ranges;
            net::media::readAvailability(record.data(), record.size(), &ranges);
            if (!ranges.isEmpty())
                stream->onAvailability(nullptr, ranges);
            break;
        }
        case 2: {
            uint64_t number = 0;
            if (!record.empty() && net::readVluChecked(record.data(), &number, record.data() + record.size()))
                stream->announceAvailable(number);
            break;
        }
        case 3:
            if (net::RtmfpMediaStream* other = group->mesh->onStreamAnnouncedBy(record.data(), record.size()))
                others.push_back(static_cast<net::RtmfpMediaStream*>(other->retain()));
            break;
        default:
            group->host.runOnce(0);
            break;
        }
    });
    others.push_back(stream);
    for (net::RtmfpMediaStream* each : others) {
        each->close();
        each->release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    // The first byte picks the message; a private copy lets the sanitizer see reads past the end.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t* body = bytes.data();
    size_t length = bytes.size();
    switch (data[0] % 5) {
    case 0: {
        net::RtmfpPeerList list;
        if (!list.read(body, length, nullptr))
            break;
        net::RtmfpBuffer out;
        net::RtmfpPeerList again;
        if (!list.write(&out) || !again.read(out.data() + 1, out.length() - 1, nullptr)
            || again.entries.size() != list.entries.size() || again.senderAddresses.size() > list.senderAddresses.size())
            std::abort();
        break;
    }
    case 1: {
        net::media::StreamDescriptor descriptor;
        if (!descriptor.read(body, length))
            break;
        net::RtmfpBuffer out;
        net::media::StreamDescriptor again;
        if (!descriptor.write(&out) || !again.read(out.data(), out.length()) || again.name != descriptor.name
            || again.windowDuration != descriptor.windowDuration || again.idleLimit != descriptor.idleLimit)
            std::abort();
        break;
    }
    case 2: {
        net::media::Fragment fragment;
        if (!net::media::readFragment(body, length, &fragment))
            break;
        if (fragment.data + fragment.dataLength != body + length)
            std::abort();
        net::RtmfpBuffer out;
        net::media::Fragment again;
        if (!net::media::writeFragment(fragment.flags, fragment.sequence, fragment.remaining, fragment.data,
                                       fragment.dataLength, &out)
            || !net::media::readFragment(out.data(), out.length(), &again) || again.sequence != fragment.sequence
            || again.dataLength != fragment.dataLength)
            std::abort();
        break;
    }
    case 4:
        intoJoinedGroup(body, length);
        break;
    default: {
        net::RtmfpRangeSet ranges;
        net::media::readAvailability(body, length, &ranges);
        // Every number but the highest comes from one bit of the bytes.
        if (!ranges.isEmpty() && ranges.highest() - ranges.lowest() > length * 8)
            std::abort();
        net::RtmfpBuffer out;
        if (!net::media::writeAvailability(ranges, 0, &out))
            std::abort();
        break;
    }
    }
    return 0;
}
