#include "platform/ios/app/PlayerSoundHost.h"
#include "api/natives/media/SoundMixerClass.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "tests/player/core/TableContexts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

class PlayerSoundHostTest : public testing::ShellTest
{
protected:
    // Four seconds of silence in the mixer's own format.
    struct Silence
    {
        Silence()
        {
            data.format = 0x0f;
            data.data = bytes.data();
            data.length = int32_t(bytes.size());
            data.sampleCount = 44100;
        }
        std::vector<uint8_t> bytes = std::vector<uint8_t>(44100 * 4);
        media::SoundData data;
    };

    // A channel of the sound player admitted to the host's mixer; the caller stops and releases it.
    static media::CSoundChannel* start(PlayerSoundHost& sound, media::SoundPlayer& player, media::SoundData& data,
                                       const void* securityContext = nullptr)
    {
        auto* channel = new media::CSoundChannel(&player);
        channel->addRef();
        channel->descriptor = &data;
        channel->securityContext = securityContext;
        EXPECT_TRUE(sound.mixer()->addChannel(channel, 10));
        return channel;
    }

    player::ASyncManager async;
};

// What a Sound hears of its load.
struct HeardLoad final : api::SoundStreamClient {
    bool onOpen() override { return heard.emplace_back("open"), true; }
    void onResponse(int64_t) override { heard.emplace_back("response"); }
    void onData(const uint8_t*, uint32_t) override { heard.emplace_back("data"); }
    void onComplete() override { heard.emplace_back("complete"); }
    void onError() override { heard.emplace_back("error"); }
    bool onResponseUrl(const std::string&) override { return true; }
    void onCheckRefused(int32_t, const std::string&) override { heard.emplace_back("refused"); }

    std::vector<std::string> heard;
};

// A URL sound loads over the player's transport from the frame after its load began, when its
// listeners are in place; a missing file is an error.
TEST_F(PlayerSoundHostTest, AURLSoundLoadsOverHttpFromTheNextFrame)
{
    host::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.running());
    // Made before the player and kept until after it, as the program does.
    PlayerSoundHost sound;
    CTPlayer player(async, nullptr);
    sound.attach(player);
    DeviceSystemServices services(player, &sound);
    HeardLoad found;
    HeardLoad missing;
    api::SoundStreamRequest request;
    request.url = server.url("/size?n=3000");
    std::unique_ptr<api::SoundStream> stream = sound.openStream(request, found);
    request.url = server.url("/status?code=404&body=gone");
    std::unique_ptr<api::SoundStream> gone = sound.openStream(request, missing);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_TRUE(found.heard.empty());
    player.movieStarted = true;
    player.doPlay(0);
    ASSERT_TRUE(host::testing::runMainLoopUntil([&] { return found.heard.size() >= 4 && !missing.heard.empty() && missing.heard.back() == "error"; }));
    EXPECT_EQ(found.heard, (std::vector<std::string> {"open", "response", "data", "complete"}));
    EXPECT_EQ(missing.heard.back(), "error");
}

// The player's pause reaches its sounds: the output closes while only its channels play and
// opens again on resuming; the player counts sound running in and out for its throttling.
TEST_F(PlayerSoundHostTest, PausingThePlayerClosesItsOutputAndResumingOpensItAgain)
{
    host::AudioEngine engine(nullptr);
    host::AudioEngine::setCurrent(&engine);
    {
        PlayerSoundHost sound;
        CTPlayer player(async, nullptr);
        sound.attach(player);
        Silence silence;
        media::CSoundChannel* channel = start(sound, sound.soundPlayer(), silence.data);
        EXPECT_TRUE(sound.mixer()->isOpen());
        EXPECT_EQ(player.activeSoundCount, 1);

        player.pause();
        EXPECT_FALSE(sound.mixer()->isOpen());
        EXPECT_TRUE(sound.soundPlayer().soundPaused());
        EXPECT_EQ(player.activeSoundCount, 0);
        player.resume();
        EXPECT_TRUE(sound.mixer()->isOpen());
        EXPECT_FALSE(sound.movieSounds().soundPaused());
        EXPECT_EQ(player.activeSoundCount, 1);

        channel->stop();
        channel->release();
        EXPECT_EQ(player.activeSoundCount, 0);
    }
    host::AudioEngine::setCurrent(nullptr);
}

// Unloading the player's movie stops every sound it plays, the timeline's and the script's, and
// leaves another player's sounds in the same mixer playing.
TEST_F(PlayerSoundHostTest, UnloadingTheMovieStopsThePlayersSoundsOnBothSides)
{
    host::AudioEngine engine(nullptr);
    host::AudioEngine::setCurrent(&engine);
    {
        PlayerSoundHost sound;
        CTPlayer player(async, nullptr);
        sound.attach(player);
        Silence timeline, script, other;
        api::ScriptSoundPlayer otherPlayer(*sound.mixer());
        const std::vector<media::CSoundChannel*> channels = {start(sound, sound.movieSounds(), timeline.data),
                                                             start(sound, sound.soundPlayer(), script.data),
                                                             start(sound, otherPlayer, other.data)};
        EXPECT_EQ(player.activeSoundCount, 2);

        player.unloadMovie();
        EXPECT_FALSE(sound.mixer()->isPlaying(&timeline.data));
        EXPECT_FALSE(sound.mixer()->isPlaying(&script.data));
        EXPECT_TRUE(sound.mixer()->isPlaying(&other.data));
        EXPECT_EQ(player.activeSoundCount, 0);
        for (media::CSoundChannel* channel : channels) {
            channel->stop();
            channel->release();
        }
    }
    host::AudioEngine::setCurrent(nullptr);
}

// Sound data is shared between contexts of one origin only; a web URL's origin is the host after
// its user information, never the text before the '@'.
TEST_F(PlayerSoundHostTest, SoundDataReachesContentOfTheSameOriginOnly)
{
    PlayerSoundHost sound;
    player::SecurityContext& caller = player::testing::tableContext("http://a.test/movie.swf");
    const struct {
        const char* target;
        int32_t access;
    } cases[] = {
        {"http://a.test/other.swf", 1},
        {"http://someone@a.test/sounds.swf", 1},
        {"http://a.test:80/sounds.swf", 1},
        {"http://a.test@evil.test/sounds.swf", 0},
        {"http://a.test:8080/sounds.swf", 0},
        {"https://a.test/sounds.swf", 0},
        {"http://b.test/sounds.swf", 0},
    };
    for (const auto& item : cases)
        EXPECT_EQ(sound.soundAccess(&caller, &player::testing::tableContext(item.target)), item.access) << item.target;
}

// A first-generation Sound's method 16 and SoundMixer.areSoundsInaccessible ask one question of
// the mixer: whether some channel playing was started by content the caller may not reach. The
// first-generation caller is the root movie's content; its stop of every sound spares those.
TEST_F(PlayerSoundHostTest, BothGenerationsFindSoundsOfContentTheCallerMayNotReachAndStopOnlyTheOthers)
{
    host::AudioEngine engine(nullptr);
    host::AudioEngine::setCurrent(&engine);
    {
        PlayerSoundHost sound;
        CTPlayer player(async, nullptr);
        sound.attach(player);
        DeviceSystemServices services(player, &sound);
        display::ScriptPlayer* root = player.newMovieForUrl("http://a.test/room.swf");
        root->setUrls("http://a.test/room.swf", "http://a.test/room.swf");
        player.levels = root;
        player::SecurityContext* own = player.rootSecurityContext();
        ASSERT_NE(own, nullptr);

        player::LegacyRuntime& legacy = player.movieContent().legacyRuntime();
        legacy::ScriptObject* global = legacy.getGlobalObject();
        auto native = [&](int method) {
            const legacy::ScriptAtom numbers[2] = {legacy.number(500), legacy.number(method)};
            legacy::ScriptAtom function;
            legacy.callFunction(legacy::LegacyContext::asObject(global->getMember("ASnative")), global, numbers, 2, function);
            return legacy::LegacyContext::asObject(function);
        };
        legacy::ScriptObject* object = legacy.newScriptObject();
        auto callNative = [&](int method, bool construct) {
            legacy::LegacyNativeCall record;
            record.player = &legacy;
            record.host = &legacy;
            record.function = native(method);
            record.thisObject = object;
            record.construct = construct;
            record.word = method;
            record.function->aux().native(record);
            return record.result;
        };
        callNative(17, true);
        auto firstGenerationAnswer = [&] { return callNative(16, false) == legacy::ScriptAtom::makeBool(true); };

        Silence silence;
        const struct {
            const char* url;
            bool inaccessible;
        } cases[] = {{"http://a.test/sounds.swf", false}, {"http://b.test/sounds.swf", true}, {"https://a.test/sounds.swf", true}};
        media::CSoundChannel* mine = start(sound, sound.soundPlayer(), silence.data, own);
        EXPECT_FALSE(firstGenerationAnswer()) << "the caller's own sound";
        for (const auto& item : cases) {
            media::CSoundChannel* channel = start(sound, sound.soundPlayer(), silence.data, &player::testing::tableContext(item.url));
            EXPECT_EQ(firstGenerationAnswer(), item.inaccessible) << item.url;
            EXPECT_EQ(api::SoundMixerClass::soundsInaccessibleTo(sound, own), item.inaccessible) << item.url;
            channel->stop();
            channel->release();
            EXPECT_FALSE(firstGenerationAnswer()) << "stopped: " << item.url;
        }
        // Method 6 without a clip or name stops what the caller may reach and leaves the rest.
        media::CSoundChannel* sameOrigin = start(sound, sound.soundPlayer(), silence.data, &player::testing::tableContext(cases[0].url));
        media::CSoundChannel* other = start(sound, sound.soundPlayer(), silence.data, &player::testing::tableContext(cases[1].url));
        callNative(6, false);
        EXPECT_EQ(mine->mixer, nullptr);
        EXPECT_EQ(sameOrigin->mixer, nullptr);
        EXPECT_NE(other->mixer, nullptr);
        EXPECT_TRUE(firstGenerationAnswer());
        for (media::CSoundChannel* channel : {sameOrigin, other}) {
            channel->stop();
            channel->release();
        }
        mine->stop();
        mine->release();
        player.levels = nullptr;
        delete root;
    }
    host::AudioEngine::setCurrent(nullptr);
}

} // namespace
} // namespace platform
