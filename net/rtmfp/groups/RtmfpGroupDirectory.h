#pragma once

#include "net/rtmfp/RtmfpGroupLayer.h"
#include "net/rtmfp/RtmfpMinStdRandom.h"
#include "net/rtmfp/RtmfpRingId.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace net {

class RtmfpEngine;
class RtmfpGroupListener;
class RtmfpGroupMesh;
class RtmfpGroupNeighbor;
class RtmfpRecvFlow;
class RtmfpSendFlow;
class RtmfpTimer;

// The engine's joined groups by group id: it labels every group flow a peer opens with its kind,
// routes each flow event to the neighbor or handshake that owns it, and every 10 s chooses the
// neighbors served first across all groups. Its generator gives the group code its jitter.
class RtmfpGroupDirectory : public RtmfpGroupLayer {
public:
    static constexpr uint32_t FirstSelection = 1000;
    static constexpr uint32_t SelectionInterval = 10000;
    static constexpr uint32_t HandshakeBufferBytes = 130048;

    explicit RtmfpGroupDirectory(RtmfpEngine* engine);
    ~RtmfpGroupDirectory() override;

    bool start();
    // Null when a mesh of that id exists or the new mesh cannot start.
    RtmfpGroupMesh* createMesh(const uint8_t* groupId, size_t groupIdLength, const uint8_t* groupAuth,
                               size_t groupAuthLength, RtmfpGroupListener* listener, void* context);
    void removeMesh(RtmfpGroupMesh* mesh);
    void closeAll() override;

    void registerNeighborFlow(RtmfpGroupNeighbor* neighbor, RtmfpSendFlow* flow);
    void unregisterNeighborFlow(RtmfpSendFlow* flow);
    // A flow with group metadata of `type`: a return flow on `receiveFlow`, else towards the
    // endpoint (the session comes from addresses given later). The directory is its listener.
    RtmfpSendFlow* openGroupFlow(uint64_t type, RtmfpRecvFlow* receiveFlow, const uint8_t* endpoint,
                                 size_t endpointLength, uint32_t bufferCapacity, int priority, void* userContext);

    uint32_t randomInteger() { return random_.nextRandom(); }
    double randomFraction() { return randomInteger() / double(RtmfpMinStdRandom::randomMax); }
    static constexpr uint32_t randomModulus() { return RtmfpMinStdRandom::randomMax; }

    RtmfpEngine* engine() const { return engine_; }
    const RtmfpRingId& ownRingId() const { return ownRingId_; }
    size_t selectedCount() const { return selectedCount_; }
    // One selection round now (the timer's work).
    void runSelection();

    void onReceiveFlow(RtmfpRecvFlow* flow) override;
    void onMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length, uint64_t,
                   uint32_t) override;
    bool onWritable(RtmfpSendFlow* flow, void* context) override;
    void onReceiveFlowClosed(RtmfpRecvFlow* flow, void* context, bool) override;
    void onSendFlowException(RtmfpSendFlow* flow, void* context, uint64_t) override;

private:
    void onHandshake(RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length);

    RtmfpEngine* engine_;
    uint32_t rateSlots_ = 3;
    uint32_t randomSlots_ = 1;
    size_t selectedCount_ = 0;
    RtmfpRingId ownRingId_;
    std::map<RtmfpSendFlow*, RtmfpGroupNeighbor*> neighborsByFlow_;
    std::map<std::string, RtmfpGroupMesh*> meshes_;
    RtmfpMinStdRandom random_;
    RtmfpTimer* selectionTimer_ = nullptr;
};

// The engine's group join: null for a null id or listener, an engine shutting down, or an id
// already joined. The engine keeps the directory made by the first join. The caller holds one
// reference to the mesh.
RtmfpGroupMesh* joinGroup(RtmfpEngine* engine, const char* groupId, const char* groupAuth,
                          RtmfpGroupListener* listener, void* context);

} // namespace net
