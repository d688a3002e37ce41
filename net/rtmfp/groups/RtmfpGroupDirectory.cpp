#include "net/rtmfp/groups/RtmfpGroupDirectory.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"
#include "net/rtmfp/groups/RtmfpGroupSelection.h"
#include "net/rtmfp/groups/RtmfpMediaLink.h"

#include <cstring>
#include <vector>

namespace net {

RtmfpGroupDirectory::RtmfpGroupDirectory(RtmfpEngine* engine) : engine_(engine)
{
    RtmfpCryptoProvider* crypto = engine->cryptoProvider();
    crypto->ownRingId(&ownRingId_);
    uint64_t seed = 0;
    crypto->randomBytes(&seed, sizeof seed);
    // The generator must never sit at 0, its one fixed point.
    seed %= RtmfpMinStdRandom::randomMax;
    random_.setSeed(seed ? seed : 1);
}

RtmfpGroupDirectory::~RtmfpGroupDirectory()
{
    if (selectionTimer_) {
        selectionTimer_->cancel();
        selectionTimer_->release();
    }
    for (auto& entry : meshes_)
        entry.second->release();
}

bool RtmfpGroupDirectory::start()
{
    selectionTimer_ = engine_->startTimer(FirstSelection, SelectionInterval,
                                          [this](RtmfpTimer*, uint32_t) { runSelection(); });
    return selectionTimer_ != nullptr;
}

RtmfpGroupMesh* RtmfpGroupDirectory::createMesh(const uint8_t* groupId, size_t groupIdLength,
                                                const uint8_t* groupAuth, size_t groupAuthLength,
                                                RtmfpGroupListener* listener, void* context)
{
    std::string key(reinterpret_cast<const char*>(groupId), groupIdLength);
    if (meshes_.count(key))
        return nullptr;
    auto* mesh = new RtmfpGroupMesh(this, groupId, groupIdLength, groupAuth, groupAuthLength, listener, context);
    meshes_[key] = static_cast<RtmfpGroupMesh*>(mesh->retain());
    if (!mesh->start()) {
        mesh->release();
        return nullptr;
    }
    return mesh;
}

void RtmfpGroupDirectory::removeMesh(RtmfpGroupMesh* mesh)
{
    const RtmfpBuffer& id = mesh->groupId();
    auto at = meshes_.find(std::string(reinterpret_cast<const char*>(id.data()), id.length()));
    if (at != meshes_.end() && at->second == mesh) {
        meshes_.erase(at);
        mesh->release();
    }
}

void RtmfpGroupDirectory::closeAll()
{
    std::vector<RtmfpGroupMesh*> meshes;
    for (auto& entry : meshes_)
        meshes.push_back(static_cast<RtmfpGroupMesh*>(entry.second->retain()));
    for (RtmfpGroupMesh* mesh : meshes) {
        mesh->close();
        mesh->release();
    }
    if (selectionTimer_)
        selectionTimer_->cancel();
}

void RtmfpGroupDirectory::registerNeighborFlow(RtmfpGroupNeighbor* neighbor, RtmfpSendFlow* flow)
{
    neighborsByFlow_[flow] = neighbor;
}

void RtmfpGroupDirectory::unregisterNeighborFlow(RtmfpSendFlow* flow) { neighborsByFlow_.erase(flow); }

RtmfpSendFlow* RtmfpGroupDirectory::openGroupFlow(uint64_t type, RtmfpRecvFlow* receiveFlow, const uint8_t* endpoint,
                                                  size_t endpointLength, uint32_t bufferCapacity, int priority,
                                                  void* userContext)
{
    RtmfpMetadataCodec* codec = engine_->metadataCodec();
    RtmfpFlowMetadata* descriptor = nullptr;
    if (!codec->makeGroupDescriptor(type, &descriptor) || !descriptor)
        return nullptr;
    RtmfpSendFlow* flow = receiveFlow
        ? engine_->openReturnFlow(receiveFlow, descriptor, bufferCapacity, priority, userContext)
        : engine_->openFlowToEndpoint(nullptr, 0, 0, endpoint, endpointLength, descriptor, bufferCapacity, priority,
                                      userContext);
    codec->releaseFlowMetadata(descriptor);
    if (flow)
        flow->setListener(this);
    return flow;
}

void RtmfpGroupDirectory::runSelection()
{
    bool anyWanted = false;
    for (auto& entry : meshes_)
        anyWanted |= !entry.second->wantRanges().isEmpty();
    std::vector<RtmfpGroupNeighbor*> all;
    for (auto& entry : neighborsByFlow_)
        all.push_back(static_cast<RtmfpGroupNeighbor*>(entry.second->retain()));
    std::vector<RtmfpGroupNeighbor*> eligible;
    std::vector<RtmfpSelectionCandidate> candidates;
    for (RtmfpGroupNeighbor* neighbor : all) {
        neighbor->drawRandomValue(randomInteger());
        if (!neighbor->isEligible())
            continue;
        eligible.push_back(neighbor);
        RtmfpSelectionCandidate candidate;
        candidate.rate = anyWanted ? neighbor->replicationReceiveRate() : neighbor->replicationSendRate();
        candidate.randomValue = static_cast<uint32_t>(neighbor->randomValue());
        candidates.push_back(candidate);
    }
    std::vector<bool> chosen(eligible.size(), false);
    for (size_t index : selectServedNeighbors(candidates, rateSlots_, randomSlots_))
        chosen[index] = true;
    size_t count = 0;
    for (RtmfpGroupNeighbor* neighbor : all) {
        size_t at = 0;
        while (at < eligible.size() && eligible[at] != neighbor)
            ++at;
        if (at < eligible.size() && chosen[at]) {
            neighbor->select();
            ++count;
        } else {
            neighbor->deselect();
        }
    }
    selectedCount_ = count;
    for (RtmfpGroupNeighbor* neighbor : all)
        neighbor->release();
}

void RtmfpGroupDirectory::onReceiveFlow(RtmfpRecvFlow* flow)
{
    uint64_t type = 0;
    if (!flow->metadata() || !engine_->metadataCodec()->groupFlowType(flow->metadata(), &type))
        return;
    int64_t kind = groupFlowKindOfType(type);
    if (!kind)
        return;
    flow->setKind(kind);
    if (kind == GroupFlowHandshake) {
        flow->accept(HandshakeBufferBytes, nullptr, RtmfpRecvFlow::InOrder);
        return;
    }
    RtmfpSendFlow* associated = flow->associatedSendFlow();
    if (!associated)
        return;
    if (kind == GroupFlowMediaData) {
        if (associated->listener() == this && associated->kind() == GroupFlowMediaLink && associated->userContext())
            static_cast<RtmfpMediaLink*>(associated->userContext())->adoptDataIn(flow);
        return;
    }
    auto at = neighborsByFlow_.find(associated);
    if (at != neighborsByFlow_.end())
        at->second->acceptFlow(flow, kind);
}

void RtmfpGroupDirectory::onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length,
                                    uint64_t, uint32_t)
{
    if (flow->kind() == GroupFlowHandshake) {
        onHandshake(flow, bytes, length);
        return;
    }
    if (!context)
        return;
    if (flow->kind() == GroupFlowMediaLink || flow->kind() == GroupFlowMediaData) {
        auto* link = static_cast<RtmfpMediaLink*>(RtmfpObject::retain(static_cast<RtmfpMediaLink*>(context)));
        if (flow->kind() == GroupFlowMediaLink)
            link->onControlMessage(bytes, length);
        else
            link->onDataMessage(bytes, length);
        link->release();
        return;
    }
    auto* neighbor = static_cast<RtmfpGroupNeighbor*>(context);
    RtmfpObject::retain(neighbor);
    switch (flow->kind()) {
    case GroupFlowMain:
        neighbor->onMainMessage(flow, bytes, length);
        break;
    case GroupFlowRouting:
        neighbor->onRoutedMessage(bytes, length);
        break;
    case GroupFlowReplication:
        neighbor->onReplicationMessage(bytes, length);
        break;
    case GroupFlowPostingControl:
        neighbor->onPostingControlMessage(bytes, length);
        break;
    case GroupFlowPostingData:
        neighbor->onPostingData(bytes, length);
        break;
    case GroupFlowMediaControlIn:
        neighbor->onMediaControlMessage(flow, bytes, length);
        break;
    default:
        break;
    }
    neighbor->release();
}

bool RtmfpGroupDirectory::onWritable(RtmfpSendFlow* flow, void* context)
{
    auto* neighbor = static_cast<RtmfpGroupNeighbor*>(context);
    if (!neighbor)
        return false;
    if (flow->kind() == GroupFlowMain)
        return neighbor->onMainWritable();
    if (flow->kind() == GroupFlowReplication)
        return neighbor->onReplicationWritable();
    return false;
}

void RtmfpGroupDirectory::onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool)
{
    if (context && (flow->kind() == GroupFlowMediaLink || flow->kind() == GroupFlowMediaData)) {
        static_cast<RtmfpMediaLink*>(context)->close();
        return;
    }
    auto* neighbor = static_cast<RtmfpGroupNeighbor*>(context);
    if (neighbor && flow->kind() != GroupFlowHandshake) {
        RtmfpObject::retain(neighbor);
        neighbor->onFlowClosed(flow, flow->kind(), true);
        neighbor->release();
    }
}

void RtmfpGroupDirectory::onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t)
{
    if (context && (flow->kind() == GroupFlowMediaLink || flow->kind() == GroupFlowMediaData)) {
        static_cast<RtmfpMediaLink*>(context)->close();
        return;
    }
    auto* neighbor = static_cast<RtmfpGroupNeighbor*>(context);
    if (neighbor) {
        RtmfpObject::retain(neighbor);
        neighbor->onFlowClosed(flow, flow->kind(), false);
        neighbor->release();
    }
}

void RtmfpGroupDirectory::onHandshake(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length)
{
    const uint8_t* end = bytes + length;
    const uint8_t* groupId = nullptr;
    const uint8_t* digest = nullptr;
    const uint8_t* target = nullptr;
    uint32_t groupIdLength = 0, digestLength = 0, targetLength = 0;
    bool readable = length >= 1 && bytes[0] == RtmfpGroupNeighbor::Handshake;
    for (const uint8_t* p = bytes + 1; readable && p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used) {
            readable = false;
            break;
        }
        p += used;
        if (type == UINT64_MAX)
            break;
        if (type == 0)
            groupId = value, groupIdLength = valueLength;
        else if (type == 1)
            digest = value, digestLength = valueLength;
        else if (type == 3)
            target = value, targetLength = valueLength;
    }
    bool meantForUs = true;
    if (readable && groupId && target) {
        RtmfpRingId targetRing;
        engine_->cryptoProvider()->ringIdOf(target, targetLength, &targetRing);
        meantForUs = RtmfpRingId::equals(targetRing, ownRingId_);
    }
    RtmfpGroupMesh* mesh = nullptr;
    if (readable && groupId) {
        auto at = meshes_.find(std::string(reinterpret_cast<const char*>(groupId), groupIdLength));
        if (at != meshes_.end() && !at->second->isClosed())
            mesh = static_cast<RtmfpGroupMesh*>(at->second->retain());
    }
    bool adopted = mesh && mesh->checkAuthentication(flow, digest, digestLength)
        && mesh->acceptNeighborFlow(flow, meantForUs);
    RtmfpObject::release(mesh);
    if (!adopted)
        flow->close();
}

RtmfpGroupMesh* joinGroup(RtmfpEngine* engine, const char* groupId, const char* groupAuth,
                          RtmfpGroupListener* listener, void* context)
{
    if (!engine || !groupId || !listener || engine->isShuttingDown())
        return nullptr;
    auto* directory = static_cast<RtmfpGroupDirectory*>(engine->groupDirectory());
    if (!directory) {
        directory = new RtmfpGroupDirectory(engine);
        if (!directory->start()) {
            directory->release();
            return nullptr;
        }
        engine->setGroupDirectory(directory);
        directory->release();
    }
    return directory->createMesh(reinterpret_cast<const uint8_t*>(groupId), std::strlen(groupId),
                                 reinterpret_cast<const uint8_t*>(groupAuth), groupAuth ? std::strlen(groupAuth) : 0,
                                 listener, context);
}

} // namespace net
