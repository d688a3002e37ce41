// The launch-image controller: the image of the descriptor's orientation from launch, the first
// valid device rotation turning it once, and the stage's load releasing it.
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/ImageView.h"
#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTDefaultImageViewController.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <vector>

namespace platform {
namespace {

using testing::writeText;

class CTDefaultImageViewControllerTest : public testing::ShellTest
{
protected:
    void TearDown() override
    {
        ui::Device::reset();
        ShellTest::TearDown();
    }

    CTDefaultImageViewController::LaunchOrientationStore recorder()
    {
        return [this](int32_t orientation) { stored.push_back(orientation); };
    }
    std::vector<int32_t> stored;
};

TEST_F(CTDefaultImageViewControllerTest, TheFirstValidRotationTurnsTheImageOnceThenTheStageReleasesIt)
{
    useProfile("ipad2-ios7");
    writeText(bundlePath + "/Default-Portrait.png", "");
    writeText(bundlePath + "/Default-Landscape.png", "");
    useInfo("{'UIInterfaceOrientation': 'UIInterfaceOrientationLandscapeLeft', 'CTAspectRatio': 'landscape'}");
    CTDefaultImageViewController controller(recorder());
    ui::View* view = controller.view();
    ASSERT_EQ(view, controller.defaultImageView());
    EXPECT_EQ(controller.defaultImageView()->imageName(), CTAppDescriptor::activeDescriptor().currentLaunchImage().name);
    EXPECT_EQ(stored, std::vector<int32_t>{3});
    EXPECT_TRUE(controller.listeningForRotation());

    // Face up leaves the image and keeps listening; a valid turn ends it.
    ui::Device::setOrientation(5);
    EXPECT_TRUE(controller.listeningForRotation());
    ui::Device::setOrientation(1);
    EXPECT_FALSE(controller.listeningForRotation());
    EXPECT_EQ(stored, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(controller.defaultImageView()->imageName(), CTAppDescriptor::activeDescriptor().defaultImageForDeviceOrientation(1).name);
    ui::Device::setOrientation(3);
    EXPECT_EQ(stored.size(), 2u);

    // Below iOS 8 the image never turns with the interface.
    EXPECT_FALSE(controller.shouldAutorotate());
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 0);

    controller.stageLoaded();
    EXPECT_TRUE(controller.hasLaunchCompleted());
    EXPECT_EQ(controller.defaultImageView(), nullptr);
}

TEST_F(CTDefaultImageViewControllerTest, DetachingHandsTheImageViewOver)
{
    useInfo("{}");
    CTDefaultImageViewController controller(recorder());
    controller.view();
    EXPECT_TRUE(stored.empty());
    std::unique_ptr<ui::ImageView> image = controller.detachImageView();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->superview(), nullptr);
    EXPECT_EQ(controller.defaultImageView(), nullptr);
}

} // namespace
} // namespace platform
