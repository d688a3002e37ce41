#include "net/rtmfp/groups/RtmfpMediaMessages.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace net;

namespace {

std::vector<uint8_t> bytesOf(const RtmfpBuffer& b) { return {b.data(), b.data() + b.length()}; }

std::vector<uint64_t> valuesOf(const RtmfpRangeSet& set)
{
    std::vector<uint64_t> values;
    set.forEachValue(
        [](uint64_t n, void* context) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(n);
            return true;
        },
        &values);
    return values;
}

} // namespace

TEST(RtmfpMediaMessagesTest, MessagesAreCutIntoEvenFragmentsOfAtMost1024Bytes)
{
    struct Case {
        size_t length;
        std::vector<size_t> sizes;
    } cases[] = {
        {3000, {1000, 1000, 1000}}, {1024, {1024}}, {0, {0}}, {1025, {512, 513}}, {2049, {683, 683, 683}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::fragmentSizes(c.length), c.sizes) << c.length;
    for (size_t length = 1; length < 9000; length += 7) {
        std::vector<size_t> sizes = media::fragmentSizes(length);
        EXPECT_EQ(sizes.size(), (length + 1023) / 1024) << length;
        EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), size_t(0)), length);
        EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 1024u) << length;
        EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1u)
            << length;
    }
}

TEST(RtmfpMediaMessagesTest, FragmentMessagesCarryTheRemainingCountOnlyWhenFragmentsFollow)
{
    // The three fragments of a 3000-byte message: the first flagged, each with what follows.
    std::vector<uint8_t> data(1000, 0x5A);
    const uint8_t expectedFlags[] = {0x30, 0x10, 0x00};
    for (uint64_t i = 0; i < 3; ++i) {
        RtmfpBuffer out;
        ASSERT_TRUE(media::writeFragment(i == 0 ? media::FirstFragment : 0, 7 + i, 2 - i, data.data(), data.size(), &out));
        EXPECT_EQ(out.data()[0], expectedFlags[i]);
        media::Fragment fragment;
        ASSERT_TRUE(media::readFragment(out.data(), out.length(), &fragment));
        EXPECT_EQ(fragment.sequence, 7 + i);
        EXPECT_EQ(fragment.remaining, 2 - i);
        EXPECT_EQ(std::vector<uint8_t>(fragment.data, fragment.data + fragment.dataLength), data);
    }
    RtmfpBuffer one;
    ASSERT_TRUE(media::writeFragment(media::FirstFragment, 300, 0, data.data(), 3, &one));
    EXPECT_EQ(bytesOf(one), (std::vector<uint8_t>{0x20, 0x82, 0x2C, 0x5A, 0x5A, 0x5A}));

    const std::vector<uint8_t> refused[] = {{}, {0x20}, {0x20, 0x81}, {0x30, 0x05}};
    for (const std::vector<uint8_t>& bytes : refused) {
        media::Fragment fragment;
        EXPECT_FALSE(media::readFragment(bytes.data(), bytes.size(), &fragment)) << bytes.size();
    }
}

TEST(RtmfpMediaMessagesTest, DescriptorsNeedOneNameAndKeepTheirFiguresInBounds)
{
    media::StreamDescriptor descriptor;
    // Name "s", window 10 ms, idle limit 600,000 ms.
    const std::vector<uint8_t> bounded = {0x21, 0x02, 0x01, 's', 0x02, 0x03, 0x0A, 0x04, 0x04, 0xA4, 0xCF, 0x40};
    ASSERT_TRUE(descriptor.read(bounded.data(), bounded.size()));
    EXPECT_EQ(descriptor.name, "s");
    EXPECT_EQ(descriptor.windowDuration, 40u);
    EXPECT_EQ(descriptor.idleLimit, 450000u);
    EXPECT_FALSE(descriptor.pushAllowed);

    const std::vector<uint8_t> refused[] = {
        {0x22, 0x02, 0x01, 's'},                   // not a descriptor
        {0x21, 0x02, 0x03, 0x0A},                  // no name
        {0x21, 0x02, 0x01, 's', 0x02, 0x01, 't'},  // two names
        {0x21, 0x02, 0x01, 's', 0x05, 0x03},       // an option past the end
        {0x21, 0x02, 0x01, 's', 0x02, 0x03, 0x81}, // a figure that does not read
    };
    for (const std::vector<uint8_t>& bytes : refused)
        EXPECT_FALSE(descriptor.read(bytes.data(), bytes.size())) << bytes.size();
    const std::vector<uint8_t> ended = {0x21, 0x02, 0x01, 's', 0x00, 0xFF};
    EXPECT_TRUE(descriptor.read(ended.data(), ended.size())) << "an end marker ends the options";

    media::StreamDescriptor written;
    written.keys = {"k1"};
    written.name = "live";
    written.pushAllowed = true;
    written.availabilityToAll = true;
    written.windowDuration = 5000;
    written.fetchPeriod = 1200;
    RtmfpBuffer out;
    ASSERT_TRUE(written.write(&out));
    std::vector<uint8_t> head(out.data(), out.data() + 12);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x21, 0x03, 0x00, 'k', '1', 0x05, 0x01, 'l', 'i', 'v', 'e', 0x01}));
    ASSERT_TRUE(descriptor.read(out.data(), out.length()));
    EXPECT_EQ(descriptor.keys, written.keys);
    EXPECT_EQ(descriptor.name, "live");
    EXPECT_TRUE(descriptor.pushAllowed && descriptor.availabilityToAll);
    EXPECT_EQ(descriptor.windowDuration, 5000u);
    EXPECT_EQ(descriptor.idleLimit, 120000u);
    EXPECT_EQ(descriptor.availabilityPeriod, 100u);
    EXPECT_EQ(descriptor.fetchPeriod, 1200u);
}

TEST(RtmfpMediaMessagesTest, AvailabilityNamesTheHighestAndABitmapBelowIt)
{
    RtmfpRangeSet have;
    for (uint64_t n : {5, 6, 7, 9})
        have.addValue(n);
    RtmfpBuffer out;
    ASSERT_TRUE(media::writeAvailability(have, 5, &out));
    EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0x22, 0x09, 0x06}));
    RtmfpRangeSet read;
    media::readAvailability(out.data() + 1, out.length() - 1, &read);
    EXPECT_EQ(valuesOf(read), (std::vector<uint64_t>{6, 7, 9}));

    RtmfpBuffer none;
    ASSERT_TRUE(media::writeAvailability(have, 9, &none));
    EXPECT_EQ(bytesOf(none), std::vector<uint8_t>{0x22});
    media::readAvailability(nullptr, 0, &read);
    EXPECT_TRUE(read.isEmpty());
    const uint8_t zero[] = {0x00, 0xFF};
    media::readAvailability(zero, sizeof zero, &read);
    EXPECT_TRUE(read.isEmpty()) << "highest 0";
    const uint8_t longBitmap[] = {0x03, 0xFF};
    media::readAvailability(longBitmap, sizeof longBitmap, &read);
    EXPECT_EQ(valuesOf(read), (std::vector<uint64_t>{1, 2, 3})) << "bits past number 1 are cut";

    // A long run is advertised for the 8192 numbers below its highest only.
    RtmfpRangeSet run;
    run.addRange(1, 10000);
    RtmfpBuffer wide;
    ASSERT_TRUE(media::writeAvailability(run, 0, &wide));
    EXPECT_EQ(wide.length(), 1u + 2u + 1024u);
    media::readAvailability(wide.data() + 1, wide.length() - 1, &read);
    EXPECT_EQ(read.lowest(), 1808u);
    EXPECT_EQ(read.highest(), 10000u);
    EXPECT_EQ(read.valueCount(), 8193u);

    // A longer bitmap from the far end counts for its first 8192 bits only.
    std::vector<uint8_t> flood = {0x84, 0x80, 0x00}; // highest 65536
    flood.resize(3 + 4096, 0xFF);
    media::readAvailability(flood.data(), flood.size(), &read);
    EXPECT_EQ(read.lowest(), 65536u - 8192u);
    EXPECT_EQ(read.valueCount(), 8193u);
}
