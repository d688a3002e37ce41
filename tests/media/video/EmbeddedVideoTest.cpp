#include "media/video/EmbeddedVideo.h"

#include <gtest/gtest.h>

#include <set>

namespace media {
namespace {

TEST(EmbeddedVideoTest, FramesDecodedToReachTheWantedOne)
{
    const std::set<int32_t> keys {0, 5, 10};
    std::set<int32_t> missing;
    auto present = [&](int32_t i) { return !missing.count(i); };
    auto isKey = [&](int32_t i) { return keys.count(i) > 0; };
    struct Case {
        int32_t wanted, last;
        std::vector<int32_t> frames;
    };
    for (const Case& c : {Case {7, 3, {5, 6, 7}}, Case {7, 6, {7}}, Case {7, 7, {}}, Case {4, -1, {0, 1, 2, 3, 4}},
                          Case {12, 11, {0, 1}}, Case {19, 7, {8}}, Case {3, 8, {0, 1, 2, 3}}}) {
        SCOPED_TRACE(c.wanted);
        // Frame counts wrap the wanted frame: 19 of 11 frames is frame 8.
        EXPECT_EQ(framesToDecode(c.wanted, c.last, 11, present, isKey), c.frames);
    }
    // A missing wanted frame falls back to the one before it; missing frames are skipped.
    missing = {7, 6};
    EXPECT_EQ(framesToDecode(7, 3, 11, present, isKey), (std::vector<int32_t> {5}));
    missing = {3};
    EXPECT_EQ(framesToDecode(4, 1, 11, present, isKey), (std::vector<int32_t> {2, 4}));
    // Without a key frame before it nothing is decoded.
    EXPECT_TRUE(framesToDecode(4, -1, 11, present, [](int32_t) { return false; }).empty());
}

} // namespace
} // namespace media
