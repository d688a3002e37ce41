#include "net/rtmfp/groups/RtmfpGroupPeer.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <vector>

using namespace net;

namespace {

struct RtmfpGroupPeerTest : ::testing::Test {
    void SetUp() override
    {
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        peer = RtmfpGroupPeer::create(provider, id, sizeof id, 1000);
        ASSERT_TRUE(peer);
    }
    void TearDown() override
    {
        peer->release();
        provider->release();
    }
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpGroupPeer* peer = nullptr;
    uint8_t id[32] = {1, 2, 3};
};

} // namespace

TEST_F(RtmfpGroupPeerTest, FailedConnectionsBackOffUpTo900SecondsAndASuccessResetsIt)
{
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(id, sizeof id, digest);
    uint8_t ring[32];
    peer->ringId().toBytes(ring);
    EXPECT_EQ(std::vector<uint8_t>(ring, ring + 32), std::vector<uint8_t>(digest, digest + 32));

    EXPECT_EQ(peer->backoff(), 64u);
    EXPECT_TRUE(peer->qualifies(1000)) << "never failed";
    uint64_t now = 1000;
    for (uint32_t wait : {128u, 256u, 512u, 900u, 900u}) {
        peer->onConnectFailed(now);
        EXPECT_EQ(peer->backoff(), wait);
        EXPECT_FALSE(peer->qualifies(now + wait - 1)) << wait;
        EXPECT_TRUE(peer->qualifies(now + wait)) << wait;
        now += wait;
    }
    peer->setNeighbor(reinterpret_cast<RtmfpGroupNeighbor*>(this));
    EXPECT_TRUE(peer->qualifies(now)) << "a peer with a neighbor is never in backoff";
    peer->onConnected(now);
    EXPECT_EQ(peer->backoff(), 64u);
    EXPECT_TRUE(peer->flags() & RtmfpGroupPeer::HasBeenNeighbor);
    peer->setNeighbor(nullptr);
    peer->onConnectFailed(now);
    EXPECT_EQ(peer->backoff(), 128u);
}

TEST_F(RtmfpGroupPeerTest, PeersKnownSecondHandOrUnheardFor300SecondsAreStale)
{
    const uint8_t a[16] = {16, 2, 0x04, 0x00, 10, 0, 0, 1};
    const uint8_t b[16] = {16, 2, 0x04, 0x01, 10, 0, 0, 2};
    const uint8_t* first[] = {a, a};
    const uint8_t* second[] = {b};
    peer->learn(first, 2, 2);
    EXPECT_EQ(peer->addresses().size(), 1u);
    EXPECT_TRUE(peer->isStale(1000)) << "only from an announcement of type 2";
    peer->learn(second, 1, 1);
    EXPECT_EQ(peer->addresses().size(), 1u) << "addresses are taken only while there are none";
    EXPECT_TRUE(peer->flags() & RtmfpGroupPeer::AnnouncedType1);
    EXPECT_FALSE(peer->isStale(1000));
    peer->learn(first, 1, 2);
    peer->touch(1000);
    EXPECT_FALSE(peer->flags() & RtmfpGroupPeer::AnnouncedType2First) << "heard directly";
    peer->learn(first, 1, 2);
    EXPECT_FALSE(peer->isStale(1300)) << "a direct sighting outweighs a later second-hand one";
    EXPECT_TRUE(peer->isStale(1301));
    peer->touch(1200);
    EXPECT_FALSE(peer->isStale(1500));
    EXPECT_EQ(peer->lastSeen(), 1200u);
}

TEST(RtmfpGroupRingTest, MembersAreEstimatedFromTheArcAcrossThisEnd)
{
    auto estimate = [](const std::vector<double>& positions) {
        std::vector<RtmfpRingId> ids(positions.size());
        std::vector<const RtmfpRingId*> ring;
        for (size_t i = 0; i < positions.size(); ++i) {
            ids[i].fromFraction(positions[i]);
            ring.push_back(&ids[i]);
        }
        return estimatedMemberCount(ring.data(), ring.size());
    };
    EXPECT_EQ(estimate({0.3, 0.7}), 3.0);
    EXPECT_EQ(estimate({}), 1.0);
    // From the second-last (0.8) clockwise to the second (0.2): 0.4 of the ring holds 4 gaps.
    EXPECT_NEAR(estimate({0.1, 0.2, 0.5, 0.8, 0.9}), 11.0, 1e-6);
}
