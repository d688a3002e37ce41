#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacySound.h"
#include "media/sound/AudioQueueSoundMix.h"
#include "media/sound/MovieSoundBridge.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/PlatformCriticalSection.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerSecurityContexts.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/TrustedHeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::LegacySound;
using legacy::ScriptAtom;
using legacy::ScriptObject;

std::vector<std::string>* soundEvents = nullptr;

// "onLoad" and "onID3" write down their name and first argument.
void soundEventHandler(LegacyNativeCall& call)
{
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    soundEvents->push_back(std::string(call.word ? "onID3:" : "onLoad:") + (call.argumentCount ? runtime.toText(call.arguments[0]) : ""));
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// MP3s served by a python3 http.server: a second of 440 Hz tagged by lame in both versions.
class LegacySoundLoadTest : public platform::host::testing::HeapHostTest
{
protected:
    static void SetUpTestSuite()
    {
        folder = new std::string(std::filesystem::temp_directory_path() / ("sound-load-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*folder);
        const std::string wav = *folder + "/tone.wav";
        run("sox -n -r 44100 -c 1 -b 16 " + wav + " synth 1 sine 440 2>&1");
        run("lame --quiet -b 64 --add-id3v2 --tt Tone --ta Maker --tl Room --ty 2024 --tc hi " + wav + " " + *folder + "/tone.mp3 2>&1");
        std::filesystem::remove(wav);
        // A sweep (a steady tone would hide a shift) without the encoder's info frame, and
        // ffmpeg's decode of it: the oracle for what a streamed load plays.
        run("ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200*t+400*t*t)):s=44100:d=1' -c:a libmp3lame -ac 1"
            " -b:a 64k -write_xing 0 -id3v2_version 0 -write_id3v1 1 -metadata title=Sweep " + *folder + "/sweep.mp3 2>&1");
        run("ffmpeg -v error -y -i " + *folder + "/sweep.mp3 -f s16le -ac 1 " + *folder + "/sweep.raw 2>&1");
        // ffprobe's reading of the file is the oracle for its duration.
        probedSeconds = std::atof(run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + *folder + "/tone.mp3").c_str());
        server = new platform::host::testing::LoopbackHttpServer(*folder);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(server->running());
        ASSERT_GT(probedSeconds, 0.9) << "tone.mp3 not made";
        soundEvents = &seen;
        player.network = &streams;
        std::string error;
        ASSERT_TRUE(player.playRootMovie("version 8\nstage 100 80\nrate 30\nshowframe\n", error)) << error;
    }
    void TearDown() override
    {
        player.processUrlRequests(true);
        player.network = nullptr;
        soundEvents = nullptr;
        HeapHostTest::TearDown();
    }

    LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }
    ScriptObject* native(int32_t method)
    {
        ScriptAtom function;
        runtime().makeNativeFunction(500, uint32_t(method), false, function);
        return LegacyContext::asObject(function);
    }
    ScriptAtom call(ScriptObject* self, int32_t method, std::initializer_list<ScriptAtom> arguments = {}, bool construct = false)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callLegacyFunction(self, nullptr, ScriptAtom::undefined(), int(arguments.size()), construct, native(method));
        return runtime().pop();
    }
    // A Sound whose prototype has "id3" (so tags are announced) and the two handlers.
    ScriptObject* sound()
    {
        ScriptObject* self = runtime().newPlainObject();
        call(self, 17, {}, true);
        ScriptObject* prototype = runtime().newPlainObject();
        prototype->setMemberByName("id3", ScriptAtom::makeBool(true));
        for (int32_t i = 0; i < 2; ++i) {
            ScriptObject* function = runtime().newScriptObject();
            function->makeNativeFunction(&soundEventHandler, i);
            prototype->setMemberByName(i ? "onID3" : "onLoad", LegacyRuntime::objectValue(function), 1);
        }
        self->setProto(prototype);
        return self;
    }
    ScriptAtom text(const std::string& value) { return runtime().string(value.c_str()); }
    std::string shown(ScriptAtom value) { return value == ScriptAtom::undefined() ? "undefined" : runtime().toText(value); }
    std::string member(ScriptAtom object, const char* name)
    {
        ScriptAtom value;
        ScriptObject* holder = LegacyContext::asObject(object);
        return holder && runtime().readMember(holder, name, value) ? shown(value) : "absent";
    }
    bool runUntilIdle()
    {
        player.processUrlRequests(false);
        return platform::host::testing::runMainLoopUntil([&] { return streams.openStreamCount() == 0; });
    }
    int64_t fileSize() { return int64_t(std::filesystem::file_size(*folder + "/tone.mp3")); }

    static inline std::string* folder = nullptr;
    static inline double probedSeconds = 0;
    static inline platform::host::testing::LoopbackHttpServer* server = nullptr;

    ASyncManager manager;
    testing::TrustedHeadlessPlayer player {manager};
    net::PlayerNetworkServices streams {player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
                                            return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
                                        }};
    std::vector<std::string> seen;
};

TEST_F(LegacySoundLoadTest, ALoadedSoundHasItsBytesDurationAndTags)
{
    ScriptObject* self = sound();
    call(self, 13, {text(server->url("/files/tone.mp3")), ScriptAtom::makeBool(false)});
    // Nothing has arrived yet: no total, and the duration accessor is there.
    EXPECT_EQ(call(self, 15), ScriptAtom::undefined());
    EXPECT_NE(member(LegacyRuntime::objectValue(self), "duration"), "absent");
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(seen, (std::vector<std::string>{"onID3:true", "onLoad:true"}));
    EXPECT_EQ(runtime().toNumber(call(self, 14)), double(fileSize()));
    EXPECT_EQ(runtime().toNumber(call(self, 15)), double(fileSize()));
    EXPECT_NEAR(runtime().toNumber(call(self, 9)), probedSeconds * 1000, 30);

    const ScriptAtom tags = call(self, 32);
    EXPECT_EQ(member(tags, "songname"), "Tone");
    EXPECT_EQ(member(tags, "artist"), "Maker");
    EXPECT_EQ(member(tags, "album"), "Room");
    EXPECT_EQ(member(tags, "year"), "2024");
    EXPECT_EQ(member(tags, "comment"), "hi");
    EXPECT_EQ(member(tags, "TIT2"), "Tone");
}

TEST_F(LegacySoundLoadTest, ALoadedSoundPlaysInTheMixAtItsPitch)
{
    const std::string wavPath = *folder + "/mix.wav";
    platform::host::AudioEngine engine(std::make_unique<platform::host::WavFileSink>(wavPath));
    platform::host::AudioEngine::setCurrent(&engine);
    PlatformCriticalSection lock;
    media::AudioQueueSoundMix mix;
    mix.init(lock);
    media::MovieSoundBridge bridge(mix);
    player.movieContent().setSoundServices(&bridge);

    ScriptObject* self = sound();
    call(self, 13, {text(server->url("/files/tone.mp3"))});
    ASSERT_TRUE(runUntilIdle());
    call(self, 8);
    advanceMs(1500);
    EXPECT_NEAR(runtime().toNumber(call(self, 11)), probedSeconds * 1000, 100);

    // numpy's FFT of what the mix wrote finds the tone's pitch.
    int frames = 0;
    double peak = 0;
    FILE* pipe = ::popen((TONE_PEAK_PYTHON " " TONE_PEAK " " + wavPath).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const int read = std::fscanf(pipe, "frames %d peak %lf", &frames, &peak);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(read, 2);
    EXPECT_NEAR(peak, 440, 2);
    EXPECT_NEAR(frames, probedSeconds * 44100, 2000);

    player.movieContent().setSoundServices(nullptr);
    if (display::ScriptPlayer* movie = player.findMovieByLevel(LegacySound::recordOf(self)->loadId))
        bridge.movieUnloaded(movie);
    mix.destroy();
    platform::host::AudioEngine::setCurrent(nullptr);
}

TEST_F(LegacySoundLoadTest, AStreamedLoadPlaysAsItsFramesRun)
{
    const std::string wavPath = *folder + "/stream.wav";
    platform::host::AudioEngine engine(std::make_unique<platform::host::WavFileSink>(wavPath));
    platform::host::AudioEngine::setCurrent(&engine);
    PlatformCriticalSection lock;
    media::AudioQueueSoundMix mix;
    mix.init(lock);
    media::MovieSoundBridge bridge(mix);
    player.movieContent().setSoundServices(&bridge);

    ScriptObject* self = sound();
    call(self, 13, {text(server->url("/files/tone.mp3")), ScriptAtom::makeBool(true)});
    ASSERT_TRUE(runUntilIdle());
    // Frames run and the stream is fed, as the player's sound host does each frame.
    for (int i = 0; i < 300; ++i) {
        advanceMs(33);
        player.runFrame();
        bridge.feedStreams();
    }
    int frames = 0;
    double peak = 0;
    FILE* pipe = ::popen((TONE_PEAK_PYTHON " " TONE_PEAK " " + wavPath).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const int read = std::fscanf(pipe, "frames %d peak %lf", &frames, &peak);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(read, 2);
    EXPECT_NEAR(peak, 440, 2);
    // Nine tenths of the second-long tone at least (the stream's first frames prime its decoder),
    // and no more than the file holds.
    EXPECT_GT(frames, 0.9 * 44100);
    EXPECT_LT(frames, probedSeconds * 44100 + 2000);

    player.movieContent().setSoundServices(nullptr);
    if (display::ScriptPlayer* movie = player.findMovieByLevel(LegacySound::recordOf(self)->loadId))
        bridge.movieUnloaded(movie);
    mix.destroy();
    platform::host::AudioEngine::setCurrent(nullptr);
}

std::vector<int16_t> samplesOf(const std::string& path, size_t skip, size_t step)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples;
    for (size_t at = skip; at + 2 <= bytes.size(); at += 2 * step)
        samples.push_back(int16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)));
    return samples;
}

// Normalised correlation of `played` from `offset` against `expected` over [from, to).
double correlation(const std::vector<int16_t>& played, int64_t offset, const std::vector<int16_t>& expected, size_t from,
                   size_t to)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < to && i < expected.size(); ++i) {
        const int64_t j = offset + int64_t(i);
        const double x = expected[i], y = j >= 0 && size_t(j) < played.size() ? played[size_t(j)] : 0;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// A streamed load plays every MPEG frame of its file as ffmpeg decodes it: the first (whose end
// starts the sweep), the last (before the file's version 1 tag), and nothing after.
TEST_F(LegacySoundLoadTest, AStreamedLoadPlaysEveryFrameOfItsFile)
{
    const std::vector<int16_t> expected = samplesOf(*folder + "/sweep.raw", 0, 1);
    ASSERT_GT(expected.size(), 44100u);
    const std::string wavPath = *folder + "/sweep.wav";
    {
        platform::host::AudioEngine engine(std::make_unique<platform::host::WavFileSink>(wavPath));
        platform::host::AudioEngine::setCurrent(&engine);
        PlatformCriticalSection lock;
        media::AudioQueueSoundMix mix;
        mix.init(lock);
        media::MovieSoundBridge bridge(mix);
        player.movieContent().setSoundServices(&bridge);

        ScriptObject* self = sound();
        call(self, 13, {text(server->url("/files/sweep.mp3")), ScriptAtom::makeBool(true)});
        ASSERT_TRUE(runUntilIdle());
        for (int i = 0; i < 150; ++i) {
            advanceMs(33);
            player.runFrame();
            bridge.feedStreams();
        }
        player.movieContent().setSoundServices(nullptr);
        if (display::ScriptPlayer* movie = player.findMovieByLevel(LegacySound::recordOf(self)->loadId))
            bridge.movieUnloaded(movie);
        mix.destroy();
        platform::host::AudioEngine::setCurrent(nullptr);
    }
    const std::vector<int16_t> played = samplesOf(wavPath, 44, 2);
    std::filesystem::remove(wavPath);

    // Where the file's samples start in the mix: the best match of its middle.
    constexpr size_t kFrame = 1152;
    const size_t middle = expected.size() / 2;
    int64_t offset = 0;
    double best = -1;
    for (int64_t at = 0; at + int64_t(expected.size()) <= int64_t(played.size()); ++at) {
        const double match = correlation(played, at, expected, middle, middle + 256);
        if (match > best) {
            best = match;
            offset = at;
        }
    }
    ASSERT_GT(best, 0.99);
    // The sweep starts in the first frame's last samples (after the encoder's delay).
    EXPECT_GT(correlation(played, offset, expected, kFrame - 64, kFrame), 0.99) << "first frame";
    EXPECT_GT(correlation(played, offset, expected, kFrame, expected.size() - kFrame), 0.99) << "middle frames";
    EXPECT_GT(correlation(played, offset, expected, expected.size() - kFrame, expected.size()), 0.99) << "last frame";
    size_t after = size_t(offset) + expected.size();
    while (after < played.size() && played[after] == 0)
        ++after;
    EXPECT_EQ(after, played.size()) << "plays on past the file's frames";
}

TEST_F(LegacySoundLoadTest, AStreamedLoadMeasuresWhatArrived)
{
    ScriptObject* self = sound();
    call(self, 13, {text(server->url("/files/tone.mp3")), ScriptAtom::makeBool(true)});
    ASSERT_TRUE(runUntilIdle());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "onLoad:true");
    EXPECT_NEAR(runtime().toNumber(call(self, 9)), probedSeconds * 1000, 60);
    EXPECT_EQ(member(call(self, 32), "songname"), "Tone");

    // A second load replaces the first: its movie leaves the player.
    const int32_t firstLoad = LegacySound::recordOf(self)->loadId;
    ASSERT_NE(player.findMovieByLevel(firstLoad), nullptr);
    seen.clear();
    call(self, 13, {text(server->url("/files/tone.mp3"))});
    EXPECT_EQ(player.findMovieByLevel(firstLoad), nullptr);
    EXPECT_NE(LegacySound::recordOf(self)->loadId, firstLoad);
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(seen.back(), "onLoad:true");
}

// The policy-file flag reads back as set, and a load made with it goes through the policy check
// (which this player's own content passes at once) to the server.
TEST_F(LegacySoundLoadTest, ALoadAskingForAPolicyFileStillLoads)
{
    ScriptObject* self = sound();
    EXPECT_EQ(shown(call(self, 18)), "false");
    call(self, 19, {ScriptAtom::makeBool(true)});
    EXPECT_EQ(shown(call(self, 18)), "true");
    call(self, 13, {text(server->url("/files/tone.mp3"))});
    ASSERT_TRUE(runUntilIdle());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "onLoad:true");
    EXPECT_EQ(shown(call(self, 15)), std::to_string(fileSize()));
}

TEST_F(LegacySoundLoadTest, LoadsThatBringNoSoundReportFailure)
{
    struct Case {
        const char* what;
        std::string url;
        bool queued;
    } const cases[] = {
        {"missing file", server->url("/files/none.mp3"), true},
        {"not a sound", server->url("/status?code=200&body=hello"), true},
        {"refused scheme", "mhtml:tone.mp3", false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        seen.clear();
        ScriptObject* self = sound();
        call(self, 13, {text(entry.url)});
        EXPECT_EQ(player.urlRequestHead != nullptr, entry.queued);
        if (!entry.queued) {
            EXPECT_EQ(seen, std::vector<std::string>{"onLoad:false"});
        }
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(seen, std::vector<std::string>{"onLoad:false"});
        EXPECT_EQ(call(self, 32), ScriptAtom::undefined());
    }
}

} // namespace
} // namespace player
