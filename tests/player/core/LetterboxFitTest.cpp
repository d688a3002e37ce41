#include "player/core/LetterboxFit.h"

#include <gtest/gtest.h>

namespace player {
namespace {

TEST(LetterboxFit, PillarAndLetterBoxesAreCentredWithTheirStrips)
{
    SRECT viewport;
    SRECT borders[2];
    EXPECT_EQ(letterboxFit(1920, 1080, 800, 600, viewport, borders), 2) << "4:3 on 16:9";
    EXPECT_EQ(viewport, (SRECT{240, 1680, 0, 1080}));
    EXPECT_EQ(borders[0], (SRECT{0, 240, 0, 1080}));
    EXPECT_EQ(borders[1], (SRECT{1680, 1920, 0, 1080}));

    EXPECT_EQ(letterboxFit(1024, 768, 1280, 720, viewport, borders), 2) << "16:9 on 4:3";
    EXPECT_EQ(viewport, (SRECT{0, 1024, 96, 672}));
    EXPECT_EQ(borders[0], (SRECT{0, 1024, 0, 96}));

    EXPECT_EQ(letterboxFit(1024, 768, 512, 384, viewport, borders), 0) << "same aspect ratio";
    EXPECT_EQ(viewport, (SRECT{0, 1024, 0, 768}));
    EXPECT_EQ(letterboxFit(1920, 1080, 800, 600, viewport, nullptr), 0);
    EXPECT_EQ(viewport, (SRECT{240, 1680, 0, 1080}));
}

} // namespace
} // namespace player
