#include "display/bitmap/SBitmapCore.h"
#include "platform/host/darwin/HostStatistics.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/ImagePicker.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/MediaManager.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// The camera-roll object's events as lines.
class Target final : public CameraRollTarget
{
public:
    void completed(int32_t code) override { lines.push_back(code == 0 ? "complete" : "error " + std::to_string(code)); }
    void selected(bool selected, int32_t code, const Texts&) override
    {
        lines.push_back(code != 0 ? "error " + std::to_string(code) : selected ? "select" : "cancel");
    }
    void pickedMedia(std::shared_ptr<const ui::Image> image, const std::string& type) override
    {
        lines.push_back("select " + type + " " + std::to_string(image->width()) + "x" + std::to_string(image->height()));
    }
    std::vector<std::string> lines;
};

class MediaManagerTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        player = std::make_unique<CTPlayer>(async, nullptr);
        window = std::make_unique<ui::Window>(cg::Rect {0, 0, 768, 1024});
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        settle();
        darwin::setHostFreeBytes(-1);
        IOSMediaManagerOperation::setPickerBusy(false);
        player.reset();
        window.reset();
        ShellTest::TearDown();
    }

    // Runs the main loop until the picker, the album and the message drain are done.
    void settle()
    {
        for (int turn = 0; turn < 4; ++turn)
            ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    }

    IOSMediaManagerOperation& operation(Target& target)
    {
        return static_cast<IOSMediaManagerOperation&>(*manager.createOperation(*player, &target));
    }

    // An opaque premultiplied bitmap: red rising to the right, green downwards, blue 64.
    void fill(display::SBitmapCore& bitmap, int32_t width, int32_t height)
    {
        ASSERT_TRUE(bitmap.createPixels(display::SBitmapCore::Premultiplied32, width, height, nullptr, false, true));
        bitmap.lockBits(true);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* pixel = bitmap.pixels() + y * bitmap.rowBytes() + x * 4;
                pixel[0] = 64;
                pixel[1] = uint8_t(y * 255 / (height - 1));
                pixel[2] = uint8_t(x * 255 / (width - 1));
                pixel[3] = 255;
            }
        bitmap.unlockBits();
    }

    std::vector<std::string> albumFiles()
    {
        std::vector<std::string> names;
        const std::string folder = host().container().root() + "/PhotoAlbum";
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(folder + "/" + entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

    player::ASyncManager async;
    std::unique_ptr<CTPlayer> player;
    std::unique_ptr<ui::Window> window;
    IOSMediaManager manager;
};

TEST_F(MediaManagerTest, ASavedBitmapLandsInTheAlbumAsAJpegOfItsPixels)
{
    display::SBitmapCore bitmap;
    fill(bitmap, 32, 16);
    Target target;
    operation(target).saveBitmap(bitmap);
    settle();
    EXPECT_EQ(target.lines, std::vector<std::string> {"complete"});
    const std::vector<std::string> files = albumFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".JPG");

    // ImageMagick reads it back as the same picture, within what JPEG loses.
    const std::string raw = host().container().tmp() + "album.rgb";
    ASSERT_EQ(std::system(("convert '" + files[0] + "' -depth 8 rgb:'" + raw + "'").c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgb.size(), 32u * 16u * 3u);
    int worst = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint8_t* pixel = &rgb[size_t(y * 32 + x) * 3];
            worst = std::max({worst, std::abs(pixel[0] - x * 255 / 31), std::abs(pixel[1] - y * 255 / 15), std::abs(pixel[2] - 64)});
        }
    EXPECT_LE(worst, 8);
}

TEST_F(MediaManagerTest, TooLittleFreeMemoryOrAWarningEndsTheSaveWith3004)
{
    display::SBitmapCore bitmap;
    fill(bitmap, 64, 64);
    darwin::setHostFreeBytes(64 * 64 * 4 - 1);
    Target short_;
    operation(short_).saveBitmap(bitmap);
    settle();
    EXPECT_EQ(short_.lines, std::vector<std::string> {"error 3004"});
    EXPECT_TRUE(albumFiles().empty());

    darwin::setHostFreeBytes(64 * 64 * 4);
    Target warned;
    operation(warned).saveBitmap(bitmap);
    host::InputEvent warning;
    warning.kind = host::InputEvent::Kind::memoryWarning;
    ui::Application::shared().deliver(warning);
    settle();
    EXPECT_EQ(warned.lines, std::vector<std::string> {"error 3004"}) << "one report only";
}

TEST_F(MediaManagerTest, CancellingThePickerAllowsANewBrowseAndASecondBrowseMeanwhileIs2041)
{
    Target first;
    operation(first).browse();
    Target second;
    operation(second).browse();
    EXPECT_TRUE(IOSMediaManagerOperation::pickerBusy());
    settle();
    EXPECT_EQ(second.lines, std::vector<std::string> {"error 2041"});
    EXPECT_EQ(first.lines, std::vector<std::string> {"cancel"}) << "nothing scripted: the user cancels";
    EXPECT_FALSE(IOSMediaManagerOperation::pickerBusy());

    Target third;
    ui::ImagePickerController::scriptNextPick(host().container().tmp() + "missing.jpg");
    operation(third).browse();
    settle();
    EXPECT_EQ(third.lines, std::vector<std::string> {"cancel"}) << "a file that is no image is not selected";
}

TEST_F(MediaManagerTest, APickedImageIsSelectedAsMedia)
{
    display::SBitmapCore bitmap;
    fill(bitmap, 8, 4);
    Target saver;
    operation(saver).saveBitmap(bitmap);
    settle();
    ASSERT_EQ(albumFiles().size(), 1u);
    ui::ImagePickerController::scriptNextPick(albumFiles()[0]);
    Target target;
    operation(target).browse();
    settle();
    EXPECT_EQ(target.lines, std::vector<std::string> {"select image 8x4"});

    const std::string notAnImage = host().container().root() + "/notes.jpg";
    std::ofstream(notAnImage) << "plain words, no pixels";
    ui::ImagePickerController::scriptNextPick(notAnImage);
    Target picker;
    operation(picker).browse();
    settle();
    EXPECT_EQ(picker.lines, std::vector<std::string> {"cancel"}) << "a file that is no image selects nothing";
    EXPECT_FALSE(IOSMediaManagerOperation::pickerBusy());
}

TEST_F(MediaManagerTest, ACustomPopoverWidthIsKeptBetween320And600)
{
    struct Case
    {
        double width;
        double shown;
    };
    const Case cases[] = {{200, 320}, {700, 600}, {450, 450}};
    for (const Case& c : cases) {
        Target target;
        IOSMediaManagerOperation& browsing = operation(target);
        browsing.browseWithOptions({10, 20, 30, 40}, c.width, 300);
        EXPECT_EQ(browsing.customPopoverSize(), (cg::Size {c.shown, 300})) << c.width;
        settle();
    }
    Target plain;
    IOSMediaManagerOperation& browsing = operation(plain);
    browsing.browseWithOptions({}, 0, 0);
    EXPECT_EQ(browsing.customPopoverSize(), cg::Size {}) << "all zero: the plain browse";
    settle();
}

TEST_F(MediaManagerTest, BrowseOptionsRefuseNegativeOrMissingValues)
{
    CameraRollBrowseOptions options;
    EXPECT_TRUE(options.isDefault());
    EXPECT_EQ(options.setOrigin(1.4, 2.6, 10.2, 5), 0);
    const cg::Rect kept {1, 3, 11, 5};
    EXPECT_EQ(options.origin(), kept);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double x, y, width, height;
    };
    const Case bad[] = {{0, 0, -1, 5}, {0, 0, 5, -1}, {nan, 0, 1, 1}, {0, 0, 1, nan}};
    for (const Case& c : bad) {
        EXPECT_EQ(options.setOrigin(c.x, c.y, c.width, c.height), 2004);
        EXPECT_EQ(options.origin(), kept);
    }
    EXPECT_EQ(options.setWidth(-1), 2004);
    EXPECT_EQ(options.setHeight(nan), 2004);
    EXPECT_EQ(options.setWidth(200), 0);
    EXPECT_FALSE(options.isDefault());
}

} // namespace
} // namespace platform
