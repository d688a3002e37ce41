#include "platform/ios/audio/AudioSession.h"

#include "media/sound/AudioQueueSoundMix.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSession.h"
#include "platform/host/testing/HostTest.h"
#include "platform/ios/audio/IOSAudioPlatform.h"
#include "player/PlatformCriticalSection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Calls = std::vector<std::string>;

class AudioSessionTest : public host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        resetAudioSession();
        session().reset();
        IOSAudioPlatform::install();
    }
    void TearDown() override
    {
        resetAudioSession();
        session().reset();
        HostTest::TearDown();
    }

    static at::AudioSession& session() { return at::AudioSession::shared(); }
    // The session's calls since the last take.
    Calls takeCalls()
    {
        const Calls all = session().calls();
        Calls since(all.begin() + ptrdiff_t(taken_), all.end());
        taken_ = all.size();
        return since;
    }

    size_t taken_ = 0;
};

TEST_F(AudioSessionTest, InitialisesOnceRetryingAFailureAndTakesAnEarlierInitialisation)
{
    session().failNext("initialize", -50);
    EXPECT_EQ(audioSessionInitialize(), -50);
    EXPECT_FALSE(audioSessionState().initialised);
    EXPECT_EQ(takeCalls(), Calls {"initialize"});

    EXPECT_EQ(audioSessionInitialize(), 0);
    EXPECT_TRUE(audioSessionState().initialised);
    EXPECT_EQ(takeCalls(), (Calls {"initialize", "acat medi", "cmix 1"}));
    EXPECT_EQ(audioSessionInitialize(), 0);
    EXPECT_TRUE(takeCalls().empty());

    // Somebody else initialised the platform's session: 'init' counts as success.
    resetAudioSession();
    EXPECT_EQ(audioSessionInitialize(), at::kAudioSessionAlreadyInitialized);
    EXPECT_TRUE(audioSessionState().initialised);
    EXPECT_EQ(takeCalls(), (Calls {"acat medi", "cmix 1"}));
}

TEST_F(AudioSessionTest, HeadphoneRoutesAreTheSixNames)
{
    EXPECT_FALSE(audioRouteIsHeadphones());
    session().plugHeadphones(true);
    EXPECT_TRUE(audioRouteIsHeadphones());
    session().plugHeadphones(false);
    EXPECT_FALSE(audioRouteIsHeadphones());
}

// The mixer's playback mode picks the category; outside voice the speaker override stays
// untouched while nothing records.
TEST_F(AudioSessionTest, TheMixerSetsTheCategoryAndMediaNeverTouchesTheOverride)
{
    host::AudioEngine engine(nullptr);
    host::AudioEngine::setCurrent(&engine);
    player::PlatformCriticalSection lock;
    media::AudioQueueSoundMix mix;
    mix.init(lock);
    // Opening initialises the session, which sets the media category, and applies the mixer's own.
    EXPECT_TRUE(mix.openDevice());
    EXPECT_EQ(takeCalls(), (Calls {"initialize", "acat medi", "cmix 1", "listen roch", "acat medi", "cmix 1"}));

    mix.setPlaybackMode(media::SoundMix::kAmbient);
    EXPECT_EQ(takeCalls(), Calls {"acat ambi"});
    mix.setPlaybackMode(media::SoundMix::kVoice);
    EXPECT_EQ(takeCalls(), (Calls {"acat plar", "cmix 1", "cblu 1"}));
    mix.setUseSpeakerphoneForVoice(true);
    EXPECT_EQ(takeCalls(), Calls {"ovrd spkr"});
    mix.setUseSpeakerphoneForVoice(true);
    EXPECT_TRUE(takeCalls().empty());
    mix.setPlaybackMode(media::SoundMix::kMedia);
    EXPECT_EQ(takeCalls(), (Calls {"acat medi", "cmix 1"}));
    mix.setUseSpeakerphoneForVoice(false);
    session().plugHeadphones(true);
    session().plugHeadphones(false);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_MediaPlayback);

    // The interruption's end reaches the open mixer: the session becomes active again.
    session().interrupt(at::kAudioSessionEndInterruption);
    EXPECT_EQ(takeCalls(), Calls {"active 1"});
    mix.destroy();
    session().interrupt(at::kAudioSessionEndInterruption);
    EXPECT_TRUE(takeCalls().empty());
    host::AudioEngine::setCurrent(nullptr);
}

// A capture in media mode routes to the speaker unless headphones are in; plugging them in takes
// the override away, pulling them out puts it back, and the category stays the recorder's.
TEST_F(AudioSessionTest, ACaptureRoutesToTheSpeakerUnlessHeadphonesAreIn)
{
    ASSERT_EQ(audioSessionInitialize(), 0);
    audioSessionAddRouteListener();
    takeCalls();
    audioSessionState().captureCount = 1;
    EXPECT_EQ(audioSessionApplySpeakerOverride(), 0);
    EXPECT_EQ(takeCalls(), Calls {"ovrd spkr"});
    EXPECT_EQ(audioSessionSetCategory(at::kAudioSessionCategory_AmbientSound), 0);
    EXPECT_TRUE(takeCalls().empty());

    session().plugHeadphones(true);
    EXPECT_TRUE(audioSessionState().headphones);
    EXPECT_EQ(takeCalls(), Calls {"ovrd 0"});
    session().plugHeadphones(false);
    EXPECT_EQ(takeCalls(), Calls {"ovrd spkr"});
    EXPECT_EQ(session().category(), at::kAudioSessionCategory_MediaPlayback);

    // With the headphones in from the start the capture needs no override.
    resetAudioSession();
    session().reset();
    taken_ = 0;
    session().plugHeadphones(true);
    ASSERT_EQ(audioSessionInitialize(), 0);
    takeCalls();
    audioSessionState().captureCount = 1;
    audioSessionApplySpeakerOverride();
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(AudioSessionTest, AFailedCategoryIsAnsweredAndAFailedRouteListenerIsTriedAgain)
{
    session().failNext("acat", -12);
    EXPECT_EQ(audioSessionSetCategory(at::kAudioSessionCategory_PlayAndRecord), -12);
    session().failNext("cmix", -13);
    EXPECT_EQ(audioSessionSetCategory(at::kAudioSessionCategory_PlayAndRecord), -13);
    EXPECT_EQ(takeCalls(), (Calls {"acat plar", "acat plar", "cmix 1"}));

    session().failNext("listen", -14);
    audioSessionAddRouteListener();
    EXPECT_FALSE(audioSessionState().routeListenerInstalled);
    audioSessionAddRouteListener();
    audioSessionAddRouteListener();
    EXPECT_TRUE(audioSessionState().routeListenerInstalled);
    EXPECT_EQ(takeCalls(), (Calls {"listen roch", "listen roch"}));
}

} // namespace
} // namespace platform
