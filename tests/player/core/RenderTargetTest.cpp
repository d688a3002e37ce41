#include "player/core/RenderTarget.h"

#include <gtest/gtest.h>

namespace player {
namespace {

class FullScreenView final : public RenderTarget::OwningView
{
public:
    bool isFullScreen() const override { return fullScreen; }
    RenderTarget::Size screenPixels() const override { return {1920, 1080}; }
    SRECT stageRect() const override { return stage; }

    bool fullScreen = false;
    SRECT stage{0, 800, 0, 600};
};

class FixedSizeTarget final : public RenderTarget
{
public:
    using RenderTarget::RenderTarget;
    Size targetState() const override { return {640, 480}; }
};

TEST(RenderTargetTest, ViewportFollowsTheViewState)
{
    FullScreenView view;
    FixedSizeTarget target(&view);
    SRECT content;
    SRECT viewport;
    SRECT borders[2];
    RenderTarget::Size screen;

    EXPECT_EQ(target.computeViewport(content, viewport, borders, &screen), 0) << "windowed: the target itself";
    EXPECT_EQ(content, (SRECT{0, 640, 0, 480}));
    EXPECT_EQ(viewport, content);
    EXPECT_EQ(screen.width, 640);

    view.fullScreen = true;
    EXPECT_EQ(target.computeViewport(content, viewport, borders, &screen), 2) << "4:3 stage on a 16:9 screen";
    EXPECT_EQ(content, (SRECT{0, 800, 0, 600}));
    EXPECT_EQ(viewport, (SRECT{240, 1680, 0, 1080}));
    EXPECT_EQ(borders[1], (SRECT{1680, 1920, 0, 1080}));
    EXPECT_EQ(screen.width, 1920);

    for (SRECT stage : {SRECT{RenderTarget::kEmptyEdge, 0, 0, 0}, SRECT{5, 5, 0, 600}}) {
        view.stage = stage;
        EXPECT_EQ(target.computeViewport(content, viewport, borders, nullptr), 0);
        EXPECT_EQ(viewport, (SRECT{0, 1920, 0, 1080}));
    }
}

TEST(RenderTargetTest, SizeChangeAndFormatCodes)
{
    FixedSizeTarget target(nullptr);
    EXPECT_FALSE(target.sizeChanged({640, 480}));
    EXPECT_TRUE(target.sizeChanged({640, 481}));
    target.setFlags(true, false);
    EXPECT_TRUE(target.sizeChanged({640, 480}));

    const int32_t expected[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (int32_t format = 0; format <= 8; ++format) {
        int32_t code = -1;
        EXPECT_TRUE(RenderTarget::formatCode(format, code));
        EXPECT_EQ(code, expected[format]) << format;
    }
    int32_t code = 0;
    EXPECT_FALSE(RenderTarget::formatCode(9, code));
    EXPECT_FALSE(RenderTarget::formatCode(-1, code));
    EXPECT_EQ(RenderTarget::videoFormatCode(2, false), 2);
    EXPECT_EQ(RenderTarget::videoFormatCode(3, true), 19);
    EXPECT_EQ(RenderTarget::videoFormatCode(4, true), 5);
}

} // namespace
} // namespace player
