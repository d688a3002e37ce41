// Sound objects of first-generation content on a headless player whose movies play through the
// real mixer into a WAV file.
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacySound.h"
#include "media/sound/AudioQueueSoundMix.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/MovieSoundBridge.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/WavFileSink.h"
#include "player/PlatformCriticalSection.h"
#include "tests/legacy/natives/LegacyNativesFixture.h"
#include "tests/player/core/TableContexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace legacy {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const char* name)
{
    std::ifstream in(std::string(ID3_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// A version 1 block whose track byte is set: byte 125 zero, byte 126 the track.
Bytes version1Block()
{
    Bytes block(128, 0);
    std::memcpy(block.data(), "TAG", 3);
    std::memcpy(block.data() + 3, "Old Song   ", 11);
    std::memset(block.data() + 97, 'c', 28);
    block[126] = 7;
    block[127] = 17;
    return block;
}

// A version 2.3 tag with a title, a user text and two comments.
Bytes version2Tag()
{
    auto frame = [](const char* id, const std::string& body) {
        Bytes out(id, id + 4);
        out.insert(out.end(), {0, 0, 0, std::uint8_t(body.size()), 0, 0});
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    Bytes frames;
    for (const Bytes& part : {frame("TIT2", std::string("\0New Song", 9)), frame("TXXX", std::string("\0a\0b", 4)),
                              frame("COMM", std::string("\0engd\0first", 11)), frame("COMM", std::string("\0eng\0second", 11))})
        frames.insert(frames.end(), part.begin(), part.end());
    Bytes tag{'I', 'D', '3', 3, 0, 0, 0, 0, 0, std::uint8_t(frames.size())};
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

class LegacySoundTest : public testing::LegacyNativesFixture {
protected:
    void SetUp() override
    {
        platform::host::testing::HeapHostTest::SetUp();
        const Bytes tone = fixture("tone22k.mp3");
        ASSERT_FALSE(tone.empty()) << "fixtures not made";
        wavPath = host().container().root() + "/mix.wav";
        engine = std::make_unique<platform::host::AudioEngine>(std::make_unique<platform::host::WavFileSink>(wavPath));
        platform::host::AudioEngine::setCurrent(engine.get());
        mix = std::make_unique<media::AudioQueueSoundMix>();
        mix->init(lock);
        bridge = std::make_unique<media::MovieSoundBridge>(*mix);
        player.movieContent().setSoundServices(bridge.get());

        // "tone" plays; "tagged" carries both tags around the same frames (the decoder passes
        // over them). Both declare a second of 22 kHz samples.
        Bytes tagged = version2Tag();
        tagged.insert(tagged.end(), tone.begin(), tone.end());
        const Bytes block = version1Block();
        tagged.insert(tagged.end(), block.begin(), block.end());
        const std::string movie = "version 8\nstage 100 80\nrate 30\n"
                                  "sound tone raw 2 2 16 1 22050 0000" + hex(tone) + "\n"
                                  "sound tagged raw 2 2 16 1 22050 0000" + hex(tagged) + "\n"
                                  "export tone \"tone\"\nexport tagged \"tagged\"\n"
                                  "sprite holder\n  showframe\nend\n"
                                  "place holder 5 name \"holder\" at 0 0\nshowframe\n";
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse(movie, writer, compression, error)) << error;
        const std::vector<uint8_t> bytes = writer.build(compression);
        root = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
        root->pushData(bytes.data(), int32_t(bytes.size()), true);
        root->streamComplete();
        ASSERT_NE(player.levels->displayObject(), nullptr);
    }

    void TearDown() override
    {
        player.movieContent().setSoundServices(nullptr);
        if (bridge && root)
            bridge->movieUnloaded(root);
        bridge.reset();
        if (mix)
            mix->destroy();
        mix.reset();
        platform::host::AudioEngine::setCurrent(nullptr);
        engine.reset();
        std::remove(wavPath.c_str());
        HeapHostTest::TearDown();
    }

    // A new Sound(target) object.
    ScriptObject* sound(ScriptAtom target = ScriptAtom::undefined())
    {
        ScriptObject* made = constructed(500, 17, nullptr, {target});
        EXPECT_NE(LegacySound::recordOf(made), nullptr);
        return made;
    }
    std::string member(ScriptAtom object, const char* name)
    {
        ScriptAtom value;
        ScriptObject* holder = LegacyContext::asObject(object);
        return holder && runtime().readMember(holder, name, value) ? shown(value) : "absent";
    }

    // Channels in the mix not asked to stop.
    int playing()
    {
        int count = 0;
        for (const media::CSoundChannel* channel = mix->channels(); channel; channel = channel->next)
            count += !channel->stopRequested;
        return count;
    }

    std::string wavPath;
    player::PlatformCriticalSection lock;
    std::unique_ptr<platform::host::AudioEngine> engine;
    std::unique_ptr<media::AudioQueueSoundMix> mix;
    std::unique_ptr<media::MovieSoundBridge> bridge;
    display::ScriptPlayer* root = nullptr;
};

TEST_F(LegacySoundTest, PanVolumeAndTransformWorkOnTheTargetsTimeline)
{
    ScriptObject* self = sound(text("holder"));
    auto transform = [&](double ll, double rr) {
        ScriptObject* values = runtime().newPlainObject();
        values->setMemberByName("ll", number(ll));
        values->setMemberByName("rr", number(rr));
        return LegacyContext::objectAtom(values);
    };
    struct Step {
        int method;
        ScriptAtom argument;
        const char* pan;
        const char* channels;
    };
    const Step steps[] = {
        {3, number(30), "30", "70 0 100 0"},
        {3, number(-30), "-30", "100 0 70 0"},
        {4, transform(100, 40), "-60", "100 0 40 0"},
        {3, number(0.9), "0", "100 0 100 0"},
        {3, text("x"), "0", "100 0 100 0"},
        {4, transform(-2147483648.0, 100), "-2147483548", "-2147483648 0 100 0"},
        {4, transform(100, -2147483648.0), "2147483548", "100 0 -2147483648 0"},
    };
    for (const Step& step : steps) {
        call(500, step.method, self, {step.argument});
        EXPECT_EQ(shown(call(500, 0, self, {})), step.pan) << step.method << " " << shown(step.argument);
        const ScriptAtom channels = call(500, 1, self, {});
        EXPECT_EQ(member(channels, "ll") + " " + member(channels, "lr") + " " + member(channels, "rr") + " " + member(channels, "rl"),
                  step.channels);
    }
    call(500, 5, self, {number(250.7)});
    EXPECT_EQ(shown(call(500, 2, self, {})), "250");
    // The transform is the target timeline's own: the player's stays neutral.
    const display::SObject* holder = runtime().clipOfTarget(text("holder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->timeline->streamSoundState().transform.volume, 250);
    EXPECT_EQ(shown(call(500, 2, sound(), {})), "100");
    // A target that names nothing leaves every method without effect.
    EXPECT_EQ(shown(call(500, 2, sound(text("nowhere")), {})), "undefined");

    // Code of another domain neither reads nor changes the sounds of a clip it may not reach, nor
    // the player's own.
    ScriptObject* player = sound();
    runtime().securityContext = runtime().addSecurityContext(runtime().getGlobalObject()->domain() + 1, false);
    for (ScriptObject* barred : {self, player}) {
        call(500, 5, barred, {number(10)});
        call(500, 3, barred, {number(50)});
        EXPECT_EQ(shown(call(500, 2, barred, {})), "undefined");
        EXPECT_EQ(shown(call(500, 0, barred, {})), "undefined");
    }
    runtime().securityContext = nullptr;
    EXPECT_EQ(shown(call(500, 2, self, {})), "250");
    EXPECT_EQ(shown(call(500, 0, self, {})), "2147483548");
    EXPECT_EQ(shown(call(500, 2, player, {})), "100");
}

TEST_F(LegacySoundTest, AnAttachedExportHasItsDurationAndTags)
{
    ScriptObject* tone = sound();
    EXPECT_EQ(shown(call(500, 9, tone, {})), "undefined");
    EXPECT_EQ(shown(call(500, 32, tone, {})), "undefined");
    call(500, 7, tone, {text("nothing")});
    EXPECT_EQ(shown(call(500, 32, tone, {})), "undefined");
    // Export names follow the content's case rule (case counts from version 7).
    call(500, 7, tone, {text("TONE")});
    EXPECT_EQ(shown(call(500, 9, tone, {})), "undefined");
    call(500, 7, tone, {text("tone")});
    // 22050 samples at 22 kHz.
    EXPECT_EQ(shown(call(500, 9, tone, {})), "1000");
    EXPECT_EQ(member(LegacyContext::objectAtom(tone), "duration"), "1000");
    // No tag in its bytes: no tag object.
    EXPECT_EQ(shown(call(500, 32, tone, {})), "undefined");

    ScriptObject* tagged = sound();
    call(500, 7, tagged, {text("tagged")});
    runtime().securityContext = runtime().addSecurityContext(runtime().getGlobalObject()->domain() + 1, false);
    EXPECT_EQ(shown(call(500, 32, tagged, {})), "undefined") << "another domain reads no tags of the player's sounds";
    runtime().securityContext = nullptr;
    const ScriptAtom id3 = call(500, 32, tagged, {});
    // The version 1 fields first, then the version 2 frames over them.
    EXPECT_EQ(member(id3, "track"), "7");
    EXPECT_EQ(member(id3, "genre"), "17");
    EXPECT_EQ(member(id3, "artist"), "");
    EXPECT_EQ(member(id3, "songname"), "New Song");
    EXPECT_EQ(member(id3, "TIT2"), "New Song");
    EXPECT_EQ(member(id3, "TXXX"), "b");
    EXPECT_EQ(member(id3, "comment"), "second");
    const ScriptAtom comments = [&] {
        ScriptAtom value;
        runtime().readMember(LegacyContext::asObject(id3), "COMM", value);
        return value;
    }();
    EXPECT_EQ(member(comments, "0") + "," + member(comments, "1") + "," + member(comments, "length"), "first,second,2");
}

TEST_F(LegacySoundTest, TheTrackByteNeedsAZeroBeforeIt)
{
    // The stream's version 1 block takes the place of the attached sound's.
    ScriptObject* self = sound();
    call(500, 7, self, {text("tone")});
    LegacySoundRecord* record = LegacySound::recordOf(self);
    const Bytes block = version1Block();
    LegacySound::scanId3(nullptr, self, block.data(), 128, LegacySound::kStreamEnd);
    ASSERT_NE(record->version1, nullptr);
    ScriptAtom id3 = call(500, 32, self, {});
    EXPECT_EQ(member(id3, "songname"), "Old Song");
    EXPECT_EQ(member(id3, "track"), "7");
    EXPECT_EQ(member(id3, "comment"), std::string(28, 'c'));
    record->version1[125] = 'c';
    id3 = call(500, 32, self, {});
    EXPECT_EQ(member(id3, "track"), "absent");
    EXPECT_EQ(member(id3, "comment"), std::string(29, 'c') + "\x07");
}

// The stream's chunks gather the leading tag, which must be whole before "onID3" runs.
TEST_F(LegacySoundTest, StreamedTagsAreGatheredThenAnnounced)
{
    ScriptObject* self = sound();
    call(500, 7, self, {text("tone")});
    int announced = 0;
    static int* counter = nullptr;
    counter = &announced;
    ScriptObject* onId3 = runtime().newScriptObject();
    onId3->makeNativeFunction([](LegacyNativeCall& call) { *counter += call.argumentCount == 1 && call.arguments[0] == ScriptAtom::makeBool(true); }, 0);
    ScriptObject* prototype = runtime().newPlainObject();
    prototype->setMemberByName("id3", ScriptAtom::makeBool(true));
    prototype->setMemberByName("onID3", LegacyContext::objectAtom(onId3));
    self->setProto(prototype);

    const Bytes tag = version2Tag();
    LegacySound::scanId3(&runtime(), self, tag.data(), 12, LegacySound::kStreamChunk);
    LegacySound::scanId3(&runtime(), self, tag.data() + 12, 20, LegacySound::kStreamChunk);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(LegacySound::recordOf(self)->version2->complete);
    LegacySound::scanId3(&runtime(), self, tag.data() + 32, std::int32_t(tag.size() - 32), LegacySound::kStreamChunk);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(LegacySound::recordOf(self)->version2->complete);
    // Once whole, later chunks announce nothing more.
    LegacySound::scanId3(&runtime(), self, tag.data(), std::int32_t(tag.size()), LegacySound::kStreamChunk);
    EXPECT_EQ(announced, 1);
    // A tag announcing more than the limit is never gathered.
    ScriptObject* other = sound();
    const std::uint8_t huge[] = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0};
    LegacySound::scanId3(&runtime(), other, huge, sizeof huge, LegacySound::kStreamChunk);
    EXPECT_EQ(LegacySound::recordOf(other)->version2, nullptr);
    counter = nullptr;
}

TEST_F(LegacySoundTest, StoppingFindsSoundsByClipAndName)
{
    ScriptObject* held = sound(text("holder"));
    call(500, 7, held, {text("tone")});
    call(500, 8, held, {});
    ASSERT_EQ(playing(), 1);
    call(500, 6, held, {text("other")});
    EXPECT_EQ(playing(), 1);
    // Sounds started from the player are not the clip's.
    call(500, 6, sound(), {text("tone")});
    EXPECT_EQ(playing(), 1);
    call(500, 6, held, {text("TONE")});
    EXPECT_EQ(playing(), 0);

    ScriptObject* global = sound();
    call(500, 7, global, {text("tone")});
    call(500, 8, global, {number(0), number(3)});
    call(500, 8, held, {});
    call(500, 6, global, {});
    EXPECT_EQ(playing(), 0);
}

// The mixer's channel knows whose sound it plays, for the questions of access asked of the mixer.
TEST_F(LegacySoundTest, AStartedSoundsChannelCarriesTheSecurityContextOfItsObjectsCode)
{
    player.objectContext = &player::testing::tableContext("http://a.test/room.swf");
    ScriptObject* self = sound();
    call(500, 7, self, {text("tone")});
    call(500, 8, self, {});
    ASSERT_EQ(playing(), 1);
    EXPECT_EQ(mix->channels()->securityContext, player.objectContext);
    call(500, 6, self, {});
}

TEST_F(LegacySoundTest, AStartedSoundReachesTheMixAtItsPitch)
{
    ScriptObject* self = sound();
    call(500, 8, self, {});
    EXPECT_EQ(shown(call(500, 11, self, {})), "0");
    call(500, 7, self, {text("tone")});
    call(500, 8, self, {number(0.5)});
    // The start offset is the position until the mix moves on.
    EXPECT_EQ(shown(call(500, 11, self, {})), "500");
    call(500, 6, self, {});
    call(500, 8, self, {});
    advanceMs(500);
    // Half way through, give or take the mix's buffers.
    const double half = runtime().toNumber(call(500, 11, self, {}), false);
    EXPECT_GE(half, 400);
    EXPECT_LE(half, 700);
    advanceMs(1000);
    const int32_t position = int32_t(runtime().toNumber(call(500, 11, self, {}), false));
    EXPECT_GE(position, 900);
    EXPECT_LE(position, 1100);

    const std::string command = std::string(LEGACY_PYTHON) + " " + TONE_PEAK + " " + wavPath;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int frames = 0;
    double peak = 0;
    const int read = std::fscanf(pipe, "frames %d peak %lf", &frames, &peak);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 2);
    EXPECT_NEAR(peak, 440, 2);
    // A second of sound, at the mixer's 44.1 kHz.
    EXPECT_NEAR(frames, 44100, 1500);
}

}  // namespace
}  // namespace legacy
