#include "net/rtmfp/groups/RtmfpPeerList.h"

#include "net/rtmfp/RtmfpBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace net;

namespace {

RtmfpAddressValue v4(uint8_t last, uint16_t port)
{
    uint8_t s[16] = {16, 2, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 10, 0, 0, last};
    RtmfpAddressValue a;
    a.value.setSockaddr(s);
    return a;
}

RtmfpAddressValue v6(uint8_t first, uint8_t second, uint16_t port)
{
    uint8_t s[28] = {28, 30, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    s[8] = first, s[9] = second, s[23] = 1;
    RtmfpAddressValue a;
    a.value.setSockaddr(s);
    return a;
}

} // namespace

TEST(RtmfpPeerListTest, AddressListsKeepEightAndNoLinkLocalAddresses)
{
    RtmfpPeerList list;
    list.answerWanted = true;
    list.hasObserved = true;
    list.observed = v4(99, 5000);
    list.hasOwnAddresses = true;
    // Ten own addresses, two of them link-local (fe80::/10, here fe80 and febf).
    for (uint8_t i = 1; i <= 8; ++i)
        list.senderAddresses.push_back(v4(i, 4000));
    list.senderAddresses.insert(list.senderAddresses.begin() + 2, v6(0xFE, 0x80, 4001));
    list.senderAddresses.push_back(v6(0xFE, 0xBF, 4002));
    RtmfpPeerList::Entry entry;
    entry.peerId.assign(32, 0xAB);
    entry.age = 300;
    entry.addresses = {v6(0x20, 0x01, 4003), v6(0xFE, 0x81, 4004)};
    list.entries.push_back(entry);
    list.entries.push_back({{1, 2, 3}, 0, {}});
    RtmfpBuffer out;
    ASSERT_TRUE(list.write(&out));
    EXPECT_EQ(out.data()[0], RtmfpPeerList::MessageType);

    RtmfpAddressValue far = v4(200, 6000);
    RtmfpPeerList read;
    ASSERT_TRUE(read.read(out.data() + 1, out.length() - 1, &far.value));
    EXPECT_TRUE(read.answerWanted);
    EXPECT_FALSE(read.crowded);
    ASSERT_TRUE(read.hasObserved);
    EXPECT_TRUE(read.observed.value.equals(&list.observed.value));
    EXPECT_EQ(read.observed.value.origin(), 2u);
    // The far address and seven of the own ones: eight in all.
    ASSERT_EQ(read.senderAddresses.size(), 8u);
    EXPECT_TRUE(read.senderAddresses[0].value.equals(&far.value));
    EXPECT_EQ(read.senderAddresses[0].value.origin(), 2u);
    for (size_t i = 1; i < 8; ++i) {
        EXPECT_TRUE(read.senderAddresses[i].value.equals(&list.senderAddresses[i < 3 ? i - 1 : i].value)) << i;
        EXPECT_FALSE(isIPv6LinkLocal(read.senderAddresses[i].value));
    }
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].peerId, entry.peerId);
    EXPECT_EQ(read.entries[0].age, 300u);
    ASSERT_EQ(read.entries[0].addresses.size(), 1u);
    EXPECT_TRUE(read.entries[0].addresses[0].value.equals(&entry.addresses[0].value));
    EXPECT_EQ(read.entries[1].peerId, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(read.entries[1].addresses.empty());

    // Every cut into the last entry (8 bytes: length, id, age, empty option 10, end) leaves a
    // message that does not read.
    for (uint32_t cut = 1; cut < 8; ++cut)
        EXPECT_FALSE(read.read(out.data() + 1, out.length() - 1 - cut, nullptr)) << cut;
    const uint8_t fe80[] = {0x80, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0};
    const uint8_t fec0[] = {0x80, 0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0};
    RtmfpSocketAddress a, b;
    ASSERT_TRUE(a.decode(fe80, fe80 + sizeof fe80) && b.decode(fec0, fec0 + sizeof fec0));
    EXPECT_TRUE(isIPv6LinkLocal(a));
    EXPECT_FALSE(isIPv6LinkLocal(b)) << "fec0:: lies outside fe80::/10";
}
