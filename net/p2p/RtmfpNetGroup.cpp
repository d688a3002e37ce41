#include "net/p2p/RtmfpNetGroup.h"

#include "net/p2p/RtmfpConnection.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmp/RtmpCommandCodec.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace net::p2p {

namespace {

constexpr int kLowestFirst = 0;
constexpr int kRarestFirst = 2;

std::string hexOf(const uint8_t* bytes, size_t length)
{
    RtmfpBuffer text;
    text.appendHexOf(bytes, uint32_t(length));
    return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

std::string digestOf(const uint8_t* bytes, size_t length)
{
    uint8_t digest[RtmfpSha256::DigestBytes];
    sha256(bytes, length, digest);
    return hexOf(digest, sizeof digest);
}

StatusField textField(const char* name, std::string value)
{
    StatusField field;
    field.name = name;
    field.text = std::move(value);
    return field;
}

StatusField numberField(const char* name, double value)
{
    StatusField field;
    field.name = name;
    field.kind = StatusField::Kind::kNumber;
    field.number = value;
    return field;
}

StatusField encodedField(const char* name, const uint8_t* bytes, size_t length)
{
    StatusField field;
    field.name = name;
    field.kind = StatusField::Kind::kEncoded;
    field.bytes.assign(bytes, bytes + length);
    return field;
}

// An object index as script passes it: a whole number from 0 to 2^53.
uint64_t indexOf(vm::Toplevel* toplevel, vm::Atom value)
{
    const double number = toplevel->core()->atomToNumber(value);
    return number > 0 ? uint64_t(std::floor(number)) : 0;
}

} // namespace

RtmfpNetGroup::RtmfpNetGroup(RtmfpConnection& connection, GroupListener& listener) : RtmfpGroupMember(connection), listener_(listener) {}

RtmfpNetGroup::~RtmfpNetGroup()
{
    run([this] { leave(); });
}

bool RtmfpNetGroup::joinGroup(const std::string& specifier)
{
    const bool joined = join(specifier);
    group_ = joined ? handle_->group() : nullptr;
    return joined;
}

void RtmfpNetGroup::leave()
{
    for (auto& [id, request] : requests_)
        request->release();
    requests_.clear();
    RtmfpGroupMember::leave();
}

vm::Atom RtmfpNetGroup::text(const char* value) const
{
    return connection_->script().toplevel->core()->newStringLatin1(value)->toAtom();
}

void RtmfpNetGroup::queue(const char* code, std::vector<StatusField> fields)
{
    connection_->queueStatus(number_, code, "status", std::move(fields));
}

vm::Atom RtmfpNetGroup::command(int32_t method, const vm::Atom* arguments, int32_t count)
{
    if (!connection_)
        return vm::kUndefinedAtom;
    vm::Toplevel* toplevel = connection_->script().toplevel;
    const auto argument = [&](int32_t at) { return at < count ? arguments[at] : vm::kUndefinedAtom; };
    switch (method) {
    case kClose:
        run([this] { leave(); });
        return vm::kUndefinedAtom;
    case kPost:
        return post(argument(0));
    case kSendToNearest:
        return routed(arguments, count, true);
    case kSendToNeighbor:
        return routed(arguments, count, false);
    case kGetReceiveMode: {
        std::optional<bool> nearest;
        run([&] {
            if (handle_)
                nearest = handle_->mesh()->receiveMode() != 0;
        });
        return nearest ? text(*nearest ? "nearest" : "exact") : vm::kNullStringAtom;
    }
    case kSetReceiveMode: {
        const std::string mode = rtmp::textOf(argument(0));
        if (mode == "exact" || mode == "nearest")
            run([&] {
                if (handle_)
                    handle_->mesh()->setReceiveMode(mode == "nearest" ? 1 : 0);
            });
        return vm::kUndefinedAtom;
    }
    case kGetEstimatedMemberCount:
    case kGetNeighborCount: {
        double value = 0;
        run([&] {
            if (handle_)
                value = method == kGetNeighborCount ? double(handle_->mesh()->neighborCount()) : handle_->mesh()->estimatedMemberCount();
        });
        return toplevel->core()->doubleToAtom(value);
    }
    case kGetReplicationStrategy: {
        std::optional<int> strategy;
        run([&] {
            if (handle_)
                strategy = handle_->mesh()->replicationStrategy();
        });
        if (!strategy)
            return vm::kNullStringAtom;
        return text(replicationStrategyName(*strategy));
    }
    case kSetReplicationStrategy: {
        const std::string strategy = rtmp::textOf(argument(0));
        if (strategy == "lowestFirst" || strategy == "rarestFirst")
            run([&] {
                if (handle_)
                    handle_->mesh()->setReplicationStrategy(strategy == "rarestFirst" ? kRarestFirst : kLowestFirst);
            });
        return vm::kUndefinedAtom;
    }
    case kUpdateHaveObjects:
    case kUpdateWantObjects: {
        const bool add = toplevel->core()->atomToBoolean(argument(0));
        const uint64_t first = indexOf(toplevel, argument(1)), last = indexOf(toplevel, argument(2));
        run([&] {
            if (!handle_)
                return;
            if (method == kUpdateHaveObjects)
                handle_->setHaveRanges(first, last, add);
            else
                handle_->setWantRanges(first, last, add);
        });
        return vm::kUndefinedAtom;
    }
    case kWriteRequestedObject:
    case kDenyRequestedObject: {
        const int32_t id = int32_t(toplevel->core()->atomToNumber(argument(0)));
        std::vector<uint8_t> bytes;
        if (method == kWriteRequestedObject)
            rtmp::RtmpCommandCodec::encode(toplevel, connection_->script().objectEncoding, argument(1), bytes);
        run([&] {
            auto request = requests_.find(id);
            if (!handle_ || request == requests_.end())
                return;
            if (method == kWriteRequestedObject)
                handle_->writeRequestedObject(request->second, bytes.data(), bytes.size());
            else
                handle_->denyRequestedObject(request->second);
            request->second->release();
            requests_.erase(request);
        });
        return vm::kUndefinedAtom;
    }
    case kAddNeighbor:
    case kAddMemberHint: {
        const std::string peerId = rtmp::textOf(argument(0));
        bool added = false;
        run([&] { added = handle_ && handle_->addPeer(peerId, method == kAddNeighbor); });
        return added ? vm::kTrueAtom : vm::kFalseAtom;
    }
    default:
        return vm::kUndefinedAtom;
    }
}

vm::Atom RtmfpNetGroup::post(vm::Atom message)
{
    std::vector<uint8_t> bytes;
    rtmp::RtmpCommandCodec::encode(connection_->script().toplevel, connection_->script().objectEncoding, message, bytes);
    bool posted = false;
    run([&] { posted = handle_ && handle_->post(bytes.data(), bytes.size(), false); });
    return posted ? text(digestOf(bytes.data(), bytes.size()).c_str()) : vm::kNullStringAtom;
}

vm::Atom RtmfpNetGroup::routed(const vm::Atom* arguments, int32_t count, bool nearest)
{
    vm::Toplevel* toplevel = connection_->script().toplevel;
    const auto argument = [&](int32_t at) { return at < count ? arguments[at] : vm::kUndefinedAtom; };
    int mode = -1;
    if (!nearest) {
        const std::string word = rtmp::textOf(argument(1));
        mode = word == "nextIncreasing" ? 0 : word == "nextDecreasing" ? 1 : word == "allNeighbors" ? 2 : -1;
        if (mode < 0)
            return text("error");
    }
    std::vector<uint8_t> bytes;
    rtmp::RtmpCommandCodec::encode(toplevel, connection_->script().objectEncoding, argument(0), bytes);
    // Absent texts stay absent: without low and high the whole ring is the range.
    const auto address = [&](int32_t at) {
        return rtmp::isString(argument(at)) ? std::optional<std::string>(rtmp::textOf(argument(at))) : std::nullopt;
    };
    const std::optional<std::string> key = address(1), low = address(2), high = address(3);
    int result = -2;
    run([&] {
        if (!handle_)
            return;
        result = nearest ? handle_->sendToNearest(bytes.data(), bytes.size(), key ? key->c_str() : nullptr, low ? low->c_str() : nullptr,
                                                  high ? high->c_str() : nullptr)
                         : handle_->sendToNeighbor(bytes.data(), bytes.size(), mode);
    });
    return text(result == 0 || result == 1 ? "sent" : result == -1 ? "no route" : "error");
}

std::optional<std::array<double, 8>> RtmfpNetGroup::statistics() const
{
    std::optional<std::array<double, 8>> rates;
    run([&] {
        if (!handle_)
            return;
        const RtmfpGroupTraffic traffic = handle_->mesh()->traffic();
        rates = std::array<double, 8> {traffic.postingSendData, traffic.postingSendControl, traffic.postingReceiveData,
                                       traffic.postingReceiveControl, traffic.routingSend, traffic.routingReceive,
                                       traffic.replicationSend, traffic.replicationReceive};
    });
    return rates;
}

std::string RtmfpNetGroup::localCoverage(bool from) const
{
    std::string coverage;
    run([&] {
        if (handle_)
            coverage = from ? handle_->localCoverageFrom() : handle_->localCoverageTo();
    });
    return coverage;
}

std::string RtmfpNetGroup::groupAddressOf(const std::string& peerID) const
{
    std::string address;
    run([&] {
        uint8_t bytes[32];
        if (handle_ && handle_->peerIdToGroupAddress(peerID, bytes))
            address = hexOf(bytes, sizeof bytes);
    });
    return address;
}

void RtmfpNetGroup::deliverStatus(const std::string& code, const std::string& level, const std::vector<StatusField>& fields)
{
    // A stream's end is told once, when it reaches a player, or when the group forgets the stream.
    const std::string name = fields.empty() ? std::string() : fields.front().text;
    if (code == "NetGroup.MulticastStream.PublishNotify")
        unpublished_.erase(name);
    else if (code == "NetGroup.MulticastStream.UnpublishNotify" && !unpublished_.insert(name).second)
        return;
    listener_.status(code, level, {}, fields);
}

void RtmfpNetGroup::streamEnded(const void* group, const std::string& name)
{
    if (group == group_ && group_)
        deliverStatus("NetGroup.MulticastStream.UnpublishNotify", "status", {textField("name", name)});
}

void RtmfpNetGroup::onNeighborConnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peerId)
{
    queue("NetGroup.Neighbor.Connect", {textField("neighbor", address), textField("peerID", peerId)});
}

void RtmfpNetGroup::onNeighborDisconnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peerId)
{
    queue("NetGroup.Neighbor.Disconnect", {textField("neighbor", address), textField("peerID", peerId)});
}

void RtmfpNetGroup::onLocalCoverageChanged(RtmfpGroupHandle*, void*)
{
    queue("NetGroup.LocalCoverage.Notify");
}

void RtmfpNetGroup::onStreamPublished(RtmfpGroupHandle*, void*, const std::string& name)
{
    queue("NetGroup.MulticastStream.PublishNotify", {textField("name", name)});
}

void RtmfpNetGroup::onStreamUnpublished(RtmfpGroupHandle*, void*, const std::string& name)
{
    queue("NetGroup.MulticastStream.UnpublishNotify", {textField("name", name)});
}

void RtmfpNetGroup::onPosting(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length)
{
    queue("NetGroup.Posting.Notify", {encodedField("message", bytes, length), textField("messageID", digestOf(bytes, length))});
}

void RtmfpNetGroup::onRoutedMessage(RtmfpGroupHandle*, void*, const std::string& from, bool fromLocal, const uint8_t* bytes,
                                    size_t length)
{
    StatusField local = numberField("fromLocal", fromLocal ? 1 : 0);
    local.kind = StatusField::Kind::kBoolean;
    queue("NetGroup.SendTo.Notify", {encodedField("message", bytes, length), textField("from", from), local});
}

void RtmfpNetGroup::onFetchSent(RtmfpGroupHandle*, void*, uint64_t index)
{
    queue("NetGroup.Replication.Fetch.SendNotify", {numberField("index", double(index))});
}

void RtmfpNetGroup::onFetchFailed(RtmfpGroupHandle*, void*, uint64_t index)
{
    queue("NetGroup.Replication.Fetch.Failed", {numberField("index", double(index))});
}

void RtmfpNetGroup::onObjectRequested(RtmfpGroupHandle*, void*, uint64_t index, RtmfpObjectRequest* request)
{
    const int32_t id = nextRequest_++;
    requests_[id] = static_cast<RtmfpObjectRequest*>(request->retain());
    queue("NetGroup.Replication.Request", {numberField("index", double(index)), numberField("requestID", id)});
}

void RtmfpNetGroup::onFetchResult(RtmfpGroupHandle*, void*, uint64_t index, const uint8_t* bytes, size_t length)
{
    queue("NetGroup.Replication.Fetch.Result", {numberField("index", double(index)), encodedField("object", bytes, length)});
}

} // namespace net::p2p
