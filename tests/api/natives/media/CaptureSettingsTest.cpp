#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/MicrophoneEnhancedOptionsObject.h"
#include "api/natives/media/VideoStreamSettingsObject.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class CaptureSettingsTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    VideoStreamSettingsObject* settings(uint32_t classId)
    {
        return static_cast<VideoStreamSettingsObject*>(vm::atomPointer(construct(classId, {})));
    }
    vm::Atom read(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
};

TEST_F(CaptureSettingsTest, StreamSettingsClampWhatTheyAreGiven)
{
    VideoStreamSettingsObject* video = settings(Block::ClassId::VideoStreamSettings);
    EXPECT_EQ(video->get_width(), -1);
    EXPECT_EQ(video->get_fps(), -1);
    EXPECT_EQ(textOf(read(video, "codec")), "Sorenson");
    const struct {
        int32_t width, height;
        double fps;
        int32_t storedWidth, storedHeight;
        double storedFps;
    } modes[] = {{0, 0, NAN, 1, 1, 0}, {-1, -1, -1, -1, -1, -1}, {4000, 3000, 120, 1920, 1920, 60}, {640, 480, -5, 640, 480, 0}};
    for (const auto& mode : modes) {
        video->setMode(mode.width, mode.height, mode.fps);
        EXPECT_EQ(video->get_width(), mode.storedWidth);
        EXPECT_EQ(video->get_height(), mode.storedHeight);
        EXPECT_EQ(video->get_fps(), mode.storedFps);
    }
    video->setQuality(-2, 150);
    EXPECT_EQ(video->get_bandwidth(), 0);
    EXPECT_EQ(video->get_quality(), 100);
    video->setQuality(1000000, 50);
    EXPECT_EQ(video->get_bandwidth(), 1000000);
    EXPECT_EQ(video->get_quality(), 50);
    for (const auto& [given, stored] : {std::pair {0, 1}, {500, 300}, {-1, -1}}) {
        video->setKeyFrameInterval(given);
        EXPECT_EQ(video->get_keyFrameInterval(), stored);
    }
}

TEST_F(CaptureSettingsTest, H264ProfilesAndLevelsAreCheckedAndKeptAsGiven)
{
    VideoStreamSettingsObject* h264 = settings(Block::ClassId::H264VideoStreamSettings);
    EXPECT_EQ(textOf(read(h264, "codec")), "H264Avc");
    EXPECT_EQ(textOf(h264->get_profile()->toAtom()), "baseline");
    EXPECT_EQ(textOf(h264->get_level()->toAtom()), "2.1");
    EXPECT_EQ(h264->get_quality(), -1);
    for (const auto& [classId, name, value] : {std::tuple {Block::ClassId::H264Level, "LEVEL_5_1", "5.1"},
                                               {Block::ClassId::VideoCodec, "H264AVC", "H264Avc"},
                                               {Block::ClassId::AudioPlaybackMode, "MEDIA", "media"},
                                               {Block::ClassId::SoundCodec, "PCMU", "pcmu"},
                                               {Block::ClassId::SampleDataEvent, "SAMPLE_DATA", "sampleData"}})
        EXPECT_EQ(textOf(read(toplevel->playerClass(int32_t(classId)), name)), value) << name;

    h264->setProfileLevel(text("BASELINE"), text("1B"));
    EXPECT_EQ(textOf(h264->get_profile()->toAtom()), "BASELINE");
    EXPECT_EQ(textOf(h264->get_level()->toAtom()), "1B");
    const struct {
        const char* profile;
        const char* level;
        const char* error;
    } refusals[] = {{"high", "1", "2008"}, {"main", "6", "2008"}, {"high", nullptr, "2008"}, {nullptr, "1", "1009"},
                    {"main", nullptr, "1009"}};
    for (const auto& refusal : refusals) {
        const std::string error = errorOf([&] {
            h264->setProfileLevel(refusal.profile ? text(refusal.profile) : nullptr, refusal.level ? text(refusal.level) : nullptr);
        });
        EXPECT_NE(error.find(refusal.error), std::string::npos) << error;
    }
    EXPECT_EQ(textOf(h264->get_profile()->toAtom()), "BASELINE");
}

TEST_F(CaptureSettingsTest, EnhancedOptionsIgnoreValuesOutsideTheirSets)
{
    auto* options = static_cast<MicrophoneEnhancedOptionsObject*>(vm::atomPointer(construct(Block::ClassId::MicrophoneEnhancedOptions, {})));
    EXPECT_EQ(textOf(options->get_mode()->toAtom()), "fullDuplex");
    options->set_mode(text("loud"));
    EXPECT_EQ(textOf(options->get_mode()->toAtom()), "fullDuplex");
    options->set_mode(text("headset"));
    EXPECT_EQ(textOf(options->get_mode()->toAtom()), "headset");
    options->set_echoPath(200);
    EXPECT_EQ(options->get_echoPath(), 128);
    options->set_echoPath(256);
    EXPECT_EQ(options->get_echoPath(), 256);
    options->set_autoGain(true);
    EXPECT_FALSE(options->get_autoGain());
    EXPECT_TRUE(options->get_nonLinearProcessing());
    EXPECT_EQ(options->get_isVoiceDetected(), -1);
}

} // namespace
} // namespace api::testing
