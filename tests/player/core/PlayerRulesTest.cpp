#include "player/core/ASyncManager.h"
#include "tests/player/core/TestPlayer.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(PlayerRules, BitmapSizesByContentVersion)
{
    ASyncManager manager;
    testing::TestPlayer player{manager, nullptr};
    codecs::PlayerRules& rules = player;
    struct Case
    {
        int32_t version;
        int32_t width;
        int32_t height;
        bool allowed;
    };
    for (const Case& c : {Case{10, 8191, 2048, true}, Case{10, 8191, 2049, false}, Case{10, 8192, 1, false},
                          Case{12, 4096, 4095, true}, Case{13, 16384, 16384, true}, Case{13, 23170, 23171, false},
                          Case{9, 2880, 2880, true}, Case{9, 2881, 1, false}, Case{13, -1, 1, false},
                          Case{13, 107374183, 1, false}, Case{13, 107374182, 4, true}}) {
        player.rootContentVersion = c.version;
        EXPECT_EQ(rules.isBitmapSizeAllowed(c.width, c.height), c.allowed)
            << "v" << c.version << " " << c.width << "x" << c.height;
    }
    player.rootContentVersion = 10;
    EXPECT_EQ(rules.swfVersion(), 10);
    EXPECT_EQ(player.maxBitmapWidth(), 8192);
    player.destroying = true;
    EXPECT_EQ(rules.swfVersion(), 0) << "a player being destroyed runs no content";
    EXPECT_EQ(player.maxBitmapWidth(), 2880);
}

} // namespace
} // namespace player
