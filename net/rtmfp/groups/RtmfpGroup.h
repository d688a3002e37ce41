#pragma once

#include "net/rtmfp/RtmfpFlow.h"
#include "net/rtmfp/RtmfpObject.h"
#include "net/rtmfp/groups/RtmfpMulticastDatagram.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace net {

class RtmfpCertificate;
class RtmfpGroupFlowAdapter;
class RtmfpGroupHandle;
class RtmfpGroupManager;
class RtmfpGroupMesh;
class RtmfpMediaStream;
class RtmfpMediaSubscriber;
class RtmfpMulticastAddress;
class RtmfpObjectRequest;
class RtmfpRecvFlow;
class RtmfpRingId;
class RtmfpSendFlow;
class RtmfpServerStreamLink;
class RtmfpSocketAddress;
class RtmfpTimer;

// A neighbor as the application names it: its ring position and its peer ID, in hexadecimal.
struct RtmfpGroupNeighborInfo {
    std::string groupAddress;
    std::string peerId;
};

// What a stream received by IP multicast: its byte rate, fragments and bytes.
struct RtmfpStreamStats : RtmfpRateMeter {
    explicit RtmfpStreamStats(uint32_t now) : RtmfpRateMeter(now) {}
    uint64_t fragments = 0;
    uint64_t bytes = 0;
};

// One joined group on the application's side: the mesh under it, the handles the application
// holds, the group's IP-multicast side (sealed member announcements on its addresses) and its
// channel to the server, which hints at members and feeds multicast streams over links of their own.
class RtmfpGroup : public RtmfpObject {
public:
    enum Flags : uint8_t {
        Left = 0x01,
        RoutingEnabled = 0x02,
        MulticastEnabled = 0x04,
        ReplicationEnabled = 0x08,
        PostingEnabled = 0x10,
        MemberUpdatesEnabled = 0x20,
    };
    static constexpr int32_t MemberHintLimit = 10;
    // Streams opened from IP-multicast descriptors while fewer than this many are known.
    static constexpr size_t StreamLimit = 16;
    // Messages on the server channel: a member hint, a bootstrap peer.
    static constexpr uint64_t ServerMemberHint = 27;
    static constexpr uint64_t ServerBootstrapPeer = 11;
    // How long before a fragment's window ends a stream with a server link asks the server, ms.
    static constexpr uint32_t ServerMargin = 2000;

    RtmfpGroup(const std::string& groupIdText, const std::string& proper, RtmfpGroupMesh* mesh,
               RtmfpGroupManager* manager, uint64_t version, uint8_t flags);
    ~RtmfpGroup() override;

    bool setMulticastKeys(const uint8_t h1[32], const std::string& proper);
    // Encoded address records (each decodes).
    void addMulticastAddresses(const std::vector<std::vector<uint8_t>>& records);
    // Streams the specifier names: opened (or found) on the next turn, kept without an idle limit.
    void addStreamDescriptors(const std::vector<std::vector<uint8_t>>& descriptors);
    // Learns the peer through the server address; false without one.
    bool addMemberHint(const uint8_t* peerId, size_t length, int kind);
    bool addHandle(RtmfpGroupHandle* handle);
    void removeHandle(RtmfpGroupHandle* handle);
    void leave();
    // Opens the channel to the server on the server flow's session, naming the group by its ID
    // bytes; false when one is open or it cannot be opened.
    bool openServerChannel(const uint8_t* groupId, size_t length, RtmfpRecvFlow* serverFlow);
    void onMulticastDatagram(const uint8_t* bytes, size_t length, const RtmfpSocketAddress& source);

    // Mesh events, through the manager's adapter.
    void onNeighborUp(const RtmfpRingId& ring, const RtmfpCertificate* certificate);
    void onNeighborDown(const RtmfpRingId& ring);
    void onCoverageChanged();
    void onSendToMessage(const RtmfpRingId& from, bool fromLocal, const uint8_t* bytes, size_t length);
    bool onPosting(const uint8_t* bytes, size_t length);
    void onFetchSent(uint64_t index);
    void onFetchFailed(uint64_t index);
    void onObjectRequest(uint64_t index, RtmfpObjectRequest* request);
    void onFetchResult(uint64_t index, const uint8_t* bytes, size_t length);
    void onStreamAnnounced(RtmfpMediaSubscriber* stream);
    void onStreamData(RtmfpMediaStream* stream, const uint8_t* bytes, size_t length, uint64_t first, uint64_t count);
    void onStreamEvent(RtmfpMediaStream* stream, int64_t value);
    void onStreamGone(RtmfpMediaStream* stream);
    // Asks the server side for the fragment; without a server link for the stream, the stream
    // stops asking (server margin 0).
    bool requestFragment(RtmfpMediaStream* stream, uint64_t sequence);

    // Flows of the server channel, through the group flow adapter.
    void onGroupFlow(RtmfpRecvFlow* flow);
    void onGroupMessage(RtmfpRecvFlow* flow, void* context, const uint8_t* bytes, size_t length);
    void onGroupFlowClosed(RtmfpRecvFlow* flow, void* context);
    void onGroupFlowException(RtmfpSendFlow* flow, void* context);
    RtmfpSendFlow* serverChannel() const { return serverSend_; }
    RtmfpServerStreamLink* serverLink(RtmfpMediaStream* stream) const;

    // From handles: wait for a stream of the handle's play name; stop waiting.
    void waitForStream(RtmfpGroupHandle* handle);
    void stopWaiting(RtmfpGroupHandle* handle);
    // What the stream received by IP multicast; null for a stream the group does not hold.
    const RtmfpStreamStats* streamStats(RtmfpMediaStream* stream) const;
    // The names of the streams others publish, known so far.
    std::vector<std::string> streamNames() const;

    RtmfpGroupMesh* mesh() const { return mesh_; }
    RtmfpGroupManager* manager() const { return manager_; }
    const std::string& groupIdText() const { return groupIdText_; }
    uint8_t flags() const { return flags_; }
    uint64_t version() const { return version_; }
    bool hasLeft() const { return flags_ & Left; }
    const std::string& localCoverageFrom() const { return coverageFrom_; }
    const std::string& localCoverageTo() const { return coverageTo_; }
    const std::map<std::string, RtmfpGroupNeighborInfo>& neighbors() const { return neighbors_; }
    int32_t memberHints() const { return memberHints_; }
    // When the next member announcement leaves (engine ms), for those that watch its pacing.
    bool nextAnnouncement(uint32_t* due) const;

private:
    void armAnnouncements(uint32_t delay);
    void announce();
    uint32_t randomValue() const;
    std::vector<RtmfpGroupHandle*> handleList() const;
    void dropStreams();
    void openPendingStreams();
    void onServerStreamMessage(RtmfpRecvFlow* flow, RtmfpServerStreamLink* link, const uint8_t* bytes,
                               size_t length);
    void closeServerLink(RtmfpMediaStream* stream);
    void closeServerFlows();

    std::string groupIdText_;
    RtmfpGroupMesh* mesh_;
    RtmfpGroupManager* manager_;
    RtmfpTimer* announceTimer_ = nullptr;
    RtmfpTimer* descriptorTimer_ = nullptr;
    std::vector<std::vector<uint8_t>> pendingDescriptors_;
    int32_t announceBurst_ = 0;
    int32_t announceSkips_ = 0;
    uint64_t version_;
    std::string proper_;
    std::set<RtmfpGroupHandle*> handles_;
    std::set<RtmfpGroupHandle*> waiting_;
    // Streams by their name, and the handles playing each (each stream held once).
    std::map<std::string, std::set<RtmfpMediaStream*>> streamsByName_;
    std::map<RtmfpMediaStream*, std::set<RtmfpGroupHandle*>> streamHandles_;
    std::map<RtmfpMediaStream*, RtmfpStreamStats*> streamStats_;
    std::string coverageFrom_;
    std::string coverageTo_;
    std::vector<RtmfpMulticastAddress*> multicast_;
    std::map<std::string, RtmfpGroupNeighborInfo> neighbors_;
    RtmfpMulticastSeal seal_;
    RtmfpGroupFlowAdapter* flowAdapter_;
    RtmfpSendFlow* serverSend_ = nullptr;
    RtmfpRecvFlow* serverReceive_ = nullptr;
    // Data flows the server opened that have not named their stream yet.
    std::set<RtmfpRecvFlow*> streamDataFlows_;
    std::map<RtmfpMediaStream*, RtmfpServerStreamLink*> serverLinks_;
    int32_t memberHints_ = 0;
    uint8_t flags_;
};

} // namespace net
