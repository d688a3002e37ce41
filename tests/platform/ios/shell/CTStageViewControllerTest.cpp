#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "tests/platform/ios/shell/ShellTest.h"

namespace platform {
namespace {

using CTStageViewControllerTest = testing::ShellTest;

// The stage moves up so that a text field the keyboard would cover is centred in what stays
// visible, never past the stage's own edges; a field already seen leaves it where it is.
TEST_F(CTStageViewControllerTest, ATextFieldBelowTheVisiblePartIsCentredWithinTheView)
{
    CTStageViewController controller;
    CTStageView* stage = controller.stageView();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->controller(), &controller);
    stage->setFrame({0, 0, 320, 480});
    ui::View video({0, 0, 320, 240});
    controller.setVideoView(&video);
    const cg::Rect visible {0, 0, 320, 200};
    auto nextTurn = [] { ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, 0); };

    struct Case
    {
        cg::Rect field;
        double ty;
    };
    const Case cases[] = {{{0, 50, 100, 20}, 0}, {{0, 300, 100, 20}, -210}, {{0, 460, 100, 20}, -280}, {{0, 180, 100, 40}, -100}};
    for (const Case& c : cases) {
        controller.scrollRectIntoView(c.field, visible);
        nextTurn();
        EXPECT_EQ(stage->transform().ty, c.ty) << c.field.y;
        EXPECT_EQ(video.transform().ty, c.ty) << c.field.y;
        EXPECT_FALSE(controller.isTextFieldTransforming());
    }

    // A request while the stage moves waits for the move's end; the latest wins.
    controller.scrollRectIntoView({0, 300, 100, 20}, visible);
    EXPECT_TRUE(controller.isTextFieldTransforming());
    controller.scrollRectIntoView({0, 400, 100, 20}, visible);
    controller.scrollRectIntoView({0, 10, 100, 20}, visible);
    EXPECT_EQ(stage->transform().ty, -210);
    nextTurn();
    EXPECT_EQ(stage->transform().ty, 0);
    nextTurn();
    EXPECT_FALSE(controller.isTextFieldTransforming());

    controller.setStageWebViewScrolled(true);
    controller.scrollRectIntoView({0, 300, 100, 20}, visible);
    EXPECT_EQ(stage->transform().ty, 0) << "a scrolled web view keeps the stage";
    controller.setVideoView(nullptr);
}

} // namespace
} // namespace platform
