#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/SampleDataDecoder.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundChannelObject.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundMixerClass.h"
#include "api/natives/media/SoundObject.h"
#include "api/natives/media/SoundTransformObject.h"
#include "api/natives/media/SoundUrlLoads.h"
#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "gc/HeldObject.h"
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "player/core/PolicyFileManager.h"
#include "player/core/script/PlayerToplevel.h"
#include "tests/api/natives/net/ScriptedTransport.h"
#include "tests/media/sound/SoundMixTestSupport.h"
#include "tests/player/core/TableContexts.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A load as the fake host saw it; the test drives its notifications.
struct RecordedSoundStream final : SoundStream
{
    explicit RecordedSoundStream(bool* closedFlag) : closed(closedFlag) {}
    void close() override { *closed = true; }
    bool* closed;
};

// The player's sound side: a recording mixer, the script sound player over it, sound symbols
// and security answers set by the test.
class FakeSoundHost final : public SoundHost
{
public:
    FakeSoundHost() : player(mix) {}

    media::SoundMix* mixer() override { return &mix; }
    ScriptSoundPlayer& soundPlayer() override { return player; }
    const media::SoundPlayer* movieSoundPlayer() override { return &timelines; }
    std::shared_ptr<const media::SoundData> soundOfSymbol(display::SCharacter* symbol) override
    {
        return symbol == symbolWithSound ? std::shared_ptr<const media::SoundData>(std::shared_ptr<void>(), &symbolSound) : nullptr;
    }
    int32_t rootContentVersion() override { return rootVersion; }
    player::SecurityContext* rootSecurityContext() override { return rootContext; }
    int32_t soundAccess(player::SecurityContext*, player::SecurityContext*) override { return access; }
    std::string contextUrl(player::SecurityContext* context) override { return context ? context->url() : ""; }
    void playbackModeChanged(int32_t mode) override { modes.push_back(mode); }
    std::unique_ptr<SoundStream> openStream(const SoundStreamRequest& request, SoundStreamClient& streamClient) override
    {
        if (urlLoads)
            return urlLoads->open(request, streamClient);
        requests.push_back(request);
        client = &streamClient;
        streamClosed = false;
        return std::make_unique<RecordedSoundStream>(&streamClosed);
    }

    media::soundtest::RecordingMix mix;
    ScriptSoundPlayer player;
    media::soundtest::TestPlayer timelines;
    display::SCharacter* symbolWithSound = nullptr;
    media::SoundData symbolSound;
    int32_t rootVersion = 23;
    player::SecurityContext* rootContext = nullptr;
    int32_t access = 1;
    std::vector<int32_t> modes;
    std::vector<SoundStreamRequest> requests;
    SoundStreamClient* client = nullptr;
    bool streamClosed = false;
    // When set, loads go through it rather than to the test.
    SoundUrlLoads* urlLoads = nullptr;
};

class SoundServices final : public RecordingSystemServices {
public:
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return context; }
    api::SoundHost* soundHost() override { return host; }

    player::SecurityContext* context = nullptr;
    api::SoundHost* host = nullptr;
};

class SampleListener;

// What the sample listeners do when called: the event they get goes to the action.
struct SampleListeners {
    std::vector<std::function<void(vm::VMObject*)>> actions;
};

// A script function standing for a compiled listener.
class SampleListener final : public vm::FunctionObject {
public:
    static SampleListener* like(vm::FunctionObject* model, SampleListeners* listeners, size_t id)
    {
        vm::VTable* vtable = model->vtable();
        void* memory = allocate(vtable->core()->collector(), sizeof(SampleListener), vtable->traits());
        return ::new (memory) SampleListener(vtable, model->callEnv(), listeners, id);
    }

    vm::Atom call(int32_t argc, vm::Atom* argv) override
    {
        if (argc >= 1)
            listeners_->actions[id_](static_cast<vm::VMObject*>(vm::atomPointer(argv[1])));
        return vm::kUndefinedAtom;
    }

private:
    SampleListener(vm::VTable* vtable, vm::MethodEnv* env, SampleListeners* listeners, size_t id)
        : vm::FunctionObject(vtable, env), listeners_(listeners), id_(id)
    {
    }

    SampleListeners* listeners_;
    size_t id_;
};

class SoundScriptTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        host = std::make_unique<FakeSoundHost>();
        sounding.host = host.get();
        useContext(player::testing::tableContext("app:/game.swf"));
        core->systemServices = &sounding;
        enterMovieCode();
        model_ = static_cast<vm::FunctionObject*>(vm::atomPointer(
            toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils.getTimer"))));
        // The function closure is the fixture's alone: a collection before the test uses it must not take it.
        modelHeld_ = std::make_unique<gc::HeldObject>();
        modelHeld_->hold(model_);
    }

    void TearDown() override
    {
        modelHeld_.reset();
        leaveMovieCode();
        core->systemServices = &services;
        SystemNativesTest::TearDown();
        host.reset();
    }

    SoundObject* newSound() { return static_cast<SoundObject*>(vm::atomPointer(construct(Block::ClassId::Sound, {}))); }
    SoundTransformObject* newTransform(std::initializer_list<vm::Atom> arguments = {})
    {
        return static_cast<SoundTransformObject*>(vm::atomPointer(construct(Block::ClassId::SoundTransform, arguments)));
    }
    vm::ByteArrayObject* newByteArray()
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassByteArray);
        vm::Atom receiver = type->toAtom();
        return static_cast<vm::ByteArrayObject*>(vm::atomPointer(type->construct(0, &receiver)));
    }
    SoundMixerClass* mixerClass() { return static_cast<SoundMixerClass*>(toplevel->playerClass(Block::ClassId::SoundMixer)); }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(vm::Atom value) { return core->atomToNumber(value); }
    vm::Atom property(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void setProperty(vm::VMObject* object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object->toAtom(), text(name), value);
    }

    vm::VMObject* listener(std::function<void(vm::VMObject*)> action)
    {
        listeners.actions.push_back(std::move(action));
        return SampleListener::like(model_, &listeners, listeners.actions.size() - 1);
    }

    // The movie's context, as its sound host and its services see it.
    void useContext(player::SecurityContext& context)
    {
        host->rootContext = &context;
        sounding.context = &context;
    }

    SoundServices sounding;
    std::unique_ptr<FakeSoundHost> host;
    SampleListeners listeners;
    // The URL sounds' loads: they outlive the core, whose sounds close their loads when it goes.
    SoundUrlLoads loads;
    ScriptedTransport transport;

private:
    vm::FunctionObject* model_ = nullptr;
    std::unique_ptr<gc::HeldObject> modelHeld_;
};

TEST_F(SoundScriptTest, TransformsRouteByPanAndStoreNumbersAsGiven)
{
    SoundTransformObject* plain = newTransform();
    EXPECT_EQ(plain->get_volume(), 1);
    EXPECT_EQ(plain->get_leftToLeft(), 1);
    EXPECT_EQ(plain->get_rightToRight(), 1);
    EXPECT_EQ(numberOf(property(plain, "pan")), 0);

    SoundTransformObject* hardLeft = newTransform({number(0.5), number(-1)});
    EXPECT_EQ(hardLeft->get_volume(), 0.5);
    EXPECT_DOUBLE_EQ(hardLeft->get_leftToLeft(), std::sqrt(2.0));
    EXPECT_EQ(hardLeft->get_rightToRight(), 0);
    EXPECT_NEAR(numberOf(property(hardLeft, "pan")), -1, 1e-12);

    setProperty(plain, "pan", number(0.5));
    EXPECT_DOUBLE_EQ(plain->get_leftToLeft(), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(plain->get_rightToRight(), std::sqrt(1.5));
    EXPECT_NEAR(numberOf(property(plain, "pan")), 0.5, 1e-12);

    setProperty(plain, "pan", number(2));
    EXPECT_TRUE(std::isnan(plain->get_leftToLeft()));
    EXPECT_DOUBLE_EQ(plain->get_rightToRight(), std::sqrt(3.0));

    setProperty(plain, "leftToRight", number(0.3));
    EXPECT_EQ(numberOf(property(plain, "pan")), 0);
    setProperty(plain, "volume", number(5));
    EXPECT_EQ(plain->get_volume(), 5);
}

TEST_F(SoundScriptTest, LoaderContextDefaultsAndALoadWithoutContextBuffersASecond)
{
    vm::VMObject* context = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::SoundLoaderContext, {})));
    EXPECT_EQ(numberOf(property(context, "bufferTime")), 1000);
    EXPECT_EQ(property(context, "checkPolicyFile"), vm::kFalseAtom);

    vm::VMObject* request = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://example.com/a.mp3")->toAtom()})));
    vm::Atom soundAtom = construct(Block::ClassId::Sound, {request->toAtom()});
    auto* sound = static_cast<SoundObject*>(vm::atomPointer(soundAtom));
    ASSERT_EQ(host->requests.size(), 1u);
    EXPECT_EQ(host->requests[0].url, "http://example.com/a.mp3");
    EXPECT_FALSE(host->requests[0].checkPolicyFile);
    EXPECT_TRUE(sound->get_isBuffering());
    EXPECT_EQ(textOf(sound->get_url()->toAtom()), "http://example.com/a.mp3");

    // A second load of the same Sound is out of order.
    EXPECT_NE(errorOf([&] { sound->_load(request, false, 1000); }).find("2037"), std::string::npos);
    sound->close();
    EXPECT_TRUE(host->streamClosed);
    EXPECT_NE(errorOf([&] { sound->close(); }).find("2029"), std::string::npos);
}

TEST_F(SoundScriptTest, ASoundLinkedToASymbolTakesItsDataAndLength)
{
    display::SCharacter symbol(&movie, 7, 5);
    std::vector<uint8_t> samples(11025);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x04, samples); // 11 kHz 8-bit mono
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));

    SoundObject* sound = newSound();
    EXPECT_DOUBLE_EQ(sound->get_length(), 1000);
    EXPECT_EQ(sound->get_bytesLoaded(), 11025u);
    EXPECT_EQ(sound->get_bytesTotal(), 11025);
    EXPECT_NE(errorOf([&] { sound->_load(nullptr, false, 1000); }).find("2037"), std::string::npos);
}

TEST_F(SoundScriptTest, UnloadingTheMovieStopsTheChannelsOfItsSounds)
{
    display::SCharacter symbol(&movie, 7, 5);
    std::vector<uint8_t> samples(11025);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x04, samples);
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));
    auto* playing = static_cast<SoundChannelObject*>(newSound()->play(0, 0, nullptr));
    ASSERT_NE(playing, nullptr);
    // A Sound whose samples come from a listener belongs to the movie whose code made it.
    host->symbolWithSound = nullptr;
    SoundObject* generated = newSound();
    generated->addEventListener(text("sampleData"), listener([](vm::VMObject*) {}), false, 0, false);
    auto* generating = static_cast<SoundChannelObject*>(generated->play(0, 0, nullptr));
    ASSERT_NE(generating, nullptr);

    const int otherMovie = 0;
    host->player.movieUnloaded(&otherMovie);
    ASSERT_NE(host->mix.channels(), nullptr);
    host->player.movieUnloaded(&movie);
    EXPECT_EQ(host->mix.channels(), nullptr);
    EXPECT_EQ(playing->engineChannel(), nullptr);
    EXPECT_EQ(generating->engineChannel(), nullptr);
}

TEST_F(SoundScriptTest, ExtractHoldsLowRateFramesUpToFullRate)
{
    display::SCharacter symbol(&movie, 8, 5);
    std::vector<uint8_t> samples(2 * 3000);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x3A, samples); // 22 kHz 16-bit mono little-endian
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));
    SoundObject* sound = newSound();
    vm::ByteArrayObject* target = newByteArray();
    EXPECT_EQ(sound->extract(target, 4410, 0), 4410);
    EXPECT_EQ(target->bytes().length(), 4410u * 8);
    EXPECT_EQ(sound->extract(nullptr, 4410, 0), 0);
}

TEST_F(SoundScriptTest, PcmLoadsCheckRateAndFormatBeforeChangingAnything)
{
    SoundObject* sound = newSound();
    vm::ByteArrayObject* bytes = newByteArray();
    for (int i = 0; i < 8; ++i)
        bytes->writeShort(1000 * i);
    bytes->bytes().setPosition(0);
    const struct {
        const char* format;
        double rate;
        const char* error;
    } refusals[] = {{"short", 1, "2084"}, {"short", 96001, "2084"}, {"double", 44100, "2005"}};
    for (const auto& refusal : refusals) {
        EXPECT_NE(errorOf([&] { sound->loadPCMFromByteArray(bytes, 4, text(refusal.format), false, refusal.rate); }).find(refusal.error),
                  std::string::npos)
            << refusal.format << " " << refusal.rate;
    }
    // Float samples need four bytes each: eight shorts hold only four floats.
    EXPECT_NE(errorOf([&] { sound->loadPCMFromByteArray(bytes, 5, text("float"), false, 44100); }).find("2084"), std::string::npos);
    EXPECT_EQ(sound->descriptor().format, 0u);

    sound->loadPCMFromByteArray(bytes, 8, text("short"), false, 44100);
    EXPECT_EQ(sound->descriptor().format, 15u);
    EXPECT_EQ(sound->descriptor().sampleCount, 8);
    EXPECT_EQ(sound->get_bytesTotal(), 16);
    EXPECT_EQ(bytes->bytes().position(), 16u);

    // New samples replace the old ones only after the channels that play them have stopped.
    auto* channel = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(channel, nullptr);
    bytes->bytes().setPosition(0);
    sound->loadPCMFromByteArray(bytes, 4, text("short"), false, 44100);
    EXPECT_EQ(channel->engineChannel(), nullptr);
    EXPECT_EQ(host->mix.channels(), nullptr);
    EXPECT_EQ(sound->descriptor().sampleCount, 4);
}

TEST_F(SoundScriptTest, ChannelTransformsRoundToPercentAndPlaybackModesFollowTheRootVersion)
{
    display::SCharacter symbol(&movie, 9, 5);
    std::vector<uint8_t> samples(44100 * 4);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x0F, samples);
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));
    SoundObject* sound = newSound();
    SoundTransformObject* transform = newTransform({number(0.505)});
    auto* channel = static_cast<SoundChannelObject*>(sound->play(0, 0, transform));
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->engineChannel(), nullptr);
    EXPECT_EQ(channel->engineChannel()->channelTransform->volume, 50);
    EXPECT_EQ(static_cast<SoundTransformObject*>(channel->get_soundTransform())->get_volume(), 0.5);
    EXPECT_NE(errorOf([&] { channel->set_soundTransform(nullptr); }).find("2007"), std::string::npos);

    // The position counts the frames played from the start offset; a stopped channel keeps the
    // last value read.
    channel->engineChannel()->framesPlayed = 44100;
    EXPECT_DOUBLE_EQ(channel->get_position(), 1000);
    channel->stop();
    EXPECT_EQ(channel->engineChannel(), nullptr);
    EXPECT_EQ(channel->get_leftPeak(), 0);
    EXPECT_DOUBLE_EQ(channel->get_position(), 1000);
    EXPECT_EQ(host->mix.channels(), nullptr);

    SoundMixerClass* mixer = mixerClass();
    host->rootVersion = 22;
    EXPECT_NE(errorOf([&] { mixer->set_audioPlaybackMode(text("ambient")); }).find("2004"), std::string::npos);
    host->rootVersion = 23;
    mixer->set_audioPlaybackMode(text("ambient"));
    EXPECT_EQ(textOf(mixer->get_audioPlaybackMode()->toAtom()), "ambient");
    EXPECT_EQ(host->modes, std::vector<int32_t>({2}));
    EXPECT_NE(errorOf([&] { mixer->set_bufferTime(-1); }).find("2027"), std::string::npos);

    mixer->set_soundTransform(newTransform({number(0.5)}));
    EXPECT_EQ(host->player.soundTransform().volume, 50);
}

TEST_F(SoundScriptTest, StopAllStopsThisPlayersScriptAndTimelineSoundsOnlyAndSpectrumFillsTwoKilobytes)
{
    display::SCharacter symbol(&movie, 10, 5);
    std::vector<uint8_t> samples(44100 * 4);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x0F, samples);
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));
    SoundObject* sound = newSound();
    auto* own = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(own, nullptr);
    media::soundtest::TestPlayer other;
    media::CSoundChannel* foreign = media::soundtest::makeChannel(other, host->symbolSound);
    ASSERT_TRUE(host->mix.addChannel(foreign, 10));
    media::CSoundChannel* timeline = media::soundtest::makeChannel(host->timelines, host->symbolSound);
    ASSERT_TRUE(host->mix.addChannel(timeline, 10));

    mixerClass()->stopAll();
    EXPECT_EQ(timeline->mixer, nullptr);
    timeline->release();
    ASSERT_NE(host->mix.channels(), nullptr);
    EXPECT_EQ(host->mix.channels(), foreign);
    EXPECT_EQ(host->mix.channels()->next, nullptr);
    EXPECT_EQ(own->engineChannel(), nullptr);
    EXPECT_EQ(own->get_leftPeak(), 0);
    foreign->stop();
    foreign->release();

    vm::ByteArrayObject* output = newByteArray();
    output->writeDouble(1);
    mixerClass()->computeSpectrum(output, false, 0);
    EXPECT_EQ(output->bytes().length(), 2048u);
    EXPECT_EQ(output->bytes().position(), 0u);
    EXPECT_NE(errorOf([&] { mixerClass()->computeSpectrum(output, false, -1); }).find("2027"), std::string::npos);
}

TEST_F(SoundScriptTest, SampleDataListenersFillTheRingWithinTheBufferLimit)
{
    SoundObject* sound = newSound();
    EXPECT_NE(errorOf([&] { sound->play(0, 0, nullptr); }).find("2068"), std::string::npos);

    int calls = 0;
    uint32_t extraBytes = 0;
    sound->addEventListener(text("sampleData"), listener([&](vm::VMObject* event) {
        ++calls;
        auto* data = static_cast<vm::ByteArrayObject*>(vm::atomPointer(property(event, "data")));
        for (int frame = 0; frame < 8192; ++frame) {
            data->writeFloat(0.25);
            data->writeFloat(-0.25);
        }
        for (uint32_t i = 0; i < extraBytes; ++i)
            data->writeByte(0);
    }), false, 0, false);
    auto* channel = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(channel, nullptr);
    host->player.service();
    EXPECT_GE(calls, 1);
    auto* decoder = static_cast<SampleDataDecoder*>(channel->engineChannel()->decoder.get());
    EXPECT_FALSE(decoder->done());
    EXPECT_GT(decoder->framesAvailable(), 8000);
    EXPECT_FALSE(sound->get_isBuffering());
    channel->stop();

    // One byte more than 8192 frames is no longer whole frames: the sound ends, the error is
    // reported as uncaught.
    extraBytes = 1;
    auto* second = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(second, nullptr);
    traces.clear();
    host->player.service();
    EXPECT_TRUE(static_cast<SampleDataDecoder*>(second->engineChannel()->decoder.get())->done());
    EXPECT_TRUE(std::any_of(traces.begin(), traces.end(),
                            [](const std::string& line) { return line.find("2004") != std::string::npos; }));
    second->stop();
}

TEST_F(SoundScriptTest, ACompletedChannelReportsSoundCompleteOnce)
{
    display::SCharacter symbol(&movie, 11, 5);
    std::vector<uint8_t> samples(1024 * 4);
    host->symbolWithSound = &symbol;
    host->symbolSound = media::soundtest::pcmSound(0x0F, samples);
    toplevel->linkSymbolClass(&movie, &symbol, toplevel->playerClass(Block::ClassId::Sound));
    SoundObject* sound = newSound();
    auto* channel = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(channel, nullptr);
    int completions = 0;
    channel->addEventListener(text("soundComplete"), listener([&](vm::VMObject*) { ++completions; }), false, 0, false);
    host->mix.run(6);
    host->player.service();
    host->player.service();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(channel->engineChannel(), nullptr);
    EXPECT_EQ(host->mix.channels(), nullptr);
}

// An ID3v2.3 tag with a title, an artist and a comment.
std::vector<uint8_t> id3v2Tag()
{
    std::vector<uint8_t> frames;
    auto frame = [&](const char* id, const std::string& body) {
        frames.insert(frames.end(), id, id + 4);
        const uint32_t size = uint32_t(body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            frames.push_back(uint8_t(size >> shift));
        frames.push_back(0);
        frames.push_back(0);
        frames.insert(frames.end(), body.begin(), body.end());
    };
    frame("TIT2", std::string("\0Hello", 6));
    frame("TPE1", std::string("\0Band", 5));
    frame("COMM", std::string("\0eng\0Nice", 9));
    std::vector<uint8_t> tag {'I', 'D', '3', 3, 0, 0};
    const uint32_t size = uint32_t(frames.size());
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(uint8_t((size >> shift) & 0x7f));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

TEST_F(SoundScriptTest, AStreamedMp3FindsItsFormatAfterItsTagAndCountsItsFrames)
{
    vm::VMObject* request = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://example.com/a.mp3?x=1")->toAtom()})));
    SoundObject* sound = newSound();
    std::vector<std::string> heard;
    for (const char* type : {"open", "progress", "id3", "complete"})
        sound->addEventListener(text(type), listener([&heard, this](vm::VMObject* event) {
            heard.push_back(textOf(property(event, "type")));
        }), false, 0, false);
    sound->_load(request, true, 1000);
    ASSERT_NE(host->client, nullptr);
    EXPECT_TRUE(host->requests[0].checkPolicyFile);

    // Ten MPEG-1 layer III frames of 417 bytes at 44.1 kHz, between an ID3v2 and an ID3v1 tag.
    std::vector<uint8_t> bytes = id3v2Tag();
    const size_t tagBytes = bytes.size();
    for (int i = 0; i < 10; ++i) {
        const uint8_t header[] = {0xff, 0xfb, 0x90, 0x00};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 413, 0);
    }
    std::vector<uint8_t> version1(128, 0);
    std::memcpy(version1.data(), "TAGOld title", 12);
    bytes.insert(bytes.end(), version1.begin(), version1.end());

    EXPECT_TRUE(host->client->onOpen());
    host->client->onResponse(int64_t(bytes.size()));
    EXPECT_TRUE(host->client->onResponseUrl("http://cdn.example.com/a.mp3?y=2"));
    EXPECT_EQ(textOf(sound->get_url()->toAtom()), "http://cdn.example.com/a.mp3?x=1");
    host->client->onData(bytes.data(), 15);
    EXPECT_EQ(sound->descriptor().format, 0u) << "the tag is not complete yet";
    host->client->onData(bytes.data() + 15, uint32_t(bytes.size() - 15));
    EXPECT_EQ(sound->descriptor().format, 47u);
    EXPECT_EQ(sound->descriptor().length, int32_t(bytes.size() - tagBytes));
    host->client->onComplete();
    EXPECT_TRUE(host->streamClosed);
    EXPECT_EQ(sound->descriptor().sampleCount, 11520);
    EXPECT_DOUBLE_EQ(sound->get_length(), 11520 * 1000 / 44100.0);
    EXPECT_EQ(sound->get_bytesLoaded(), uint32_t(bytes.size()));

    const std::vector<std::string> expected {"open", "progress", "progress", "id3", "progress", "id3", "complete"};
    EXPECT_EQ(heard, expected);

    vm::VMObject* info = sound->get_id3();
    EXPECT_EQ(textOf(property(info, "songName")), "Hello");
    EXPECT_EQ(textOf(property(info, "TIT2")), "Hello");
    EXPECT_EQ(textOf(property(info, "artist")), "Band");
    EXPECT_EQ(textOf(property(info, "comment")), "Nice");
    EXPECT_EQ(textOf(property(info, "COMM")), "Nice");
    EXPECT_EQ(textOf(property(info, "genre")), "0");
}

// A Sound played while it loads plays each piece of the file as it arrives, silent only while it
// has nothing to play, and what it plays is the file as ffmpeg decodes it.
TEST_F(SoundScriptTest, AStreamedLoadPlaysEachPieceAsItArrives)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sound-pieces-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup {folder};
    const std::string mp3 = (folder / "sweep.mp3").string(), raw = (folder / "sweep.raw").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200*t+400*t*t)):s=44100:d=1' -c:a libmp3lame -ac 1"
                           " -b:a 64k -write_xing 0 -id3v2_version 0 " + mp3 + " && ffmpeg -v error -y -i " + mp3 + " -f s16le -ac 1 " + raw)
                              .c_str()),
              0);
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t> {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::vector<uint8_t> file = read(mp3), decoded = read(raw);
    std::vector<int16_t> expected(decoded.size() / 2);
    std::memcpy(expected.data(), decoded.data(), expected.size() * 2);
    ASSERT_GT(expected.size(), 40000u);

    vm::VMObject* request = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://example.com/sweep.mp3")->toAtom()})));
    SoundObject* sound = newSound();
    sound->_load(request, false, 1000);
    ASSERT_NE(host->client, nullptr);
    ASSERT_TRUE(host->client->onOpen());
    host->client->onResponse(int64_t(file.size()));
    // Eight pieces, each followed by more mix buffers than it fills: every piece runs dry.
    constexpr size_t kPieces = 8;
    const size_t piece = (file.size() + kPieces - 1) / kPieces;
    std::vector<int16_t> played;
    const auto mixLeft = [&](int buffers) {
        // As the player's frame does before the mixer runs.
        host->player.service();
        const std::vector<int16_t> out = host->mix.run(buffers);
        int64_t loudness = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            played.push_back(out[i]);
            loudness += std::abs(out[i]);
        }
        return loudness / int64_t(out.size() / 2);
    };
    host->client->onData(file.data(), uint32_t(piece));
    auto* channel = static_cast<SoundChannelObject*>(sound->play(0, 0, nullptr));
    ASSERT_NE(channel, nullptr);
    EXPECT_GT(mixLeft(8), 1000);
    for (size_t at = piece; at < file.size(); at += piece) {
        EXPECT_EQ(mixLeft(2), 0) << "dry before the piece at " << at;
        host->client->onData(file.data() + at, uint32_t(std::min(piece, file.size() - at)));
        EXPECT_GT(mixLeft(8), 1000) << "the piece at " << at << " plays before the load completes";
    }
    const size_t beforeComplete = played.size();
    host->client->onComplete();
    mixLeft(8);

    // With the silences taken out (the sweep has no run of 16 zeros), the played sound is ffmpeg's
    // decode at one offset, and most of it played before the load ended.
    const auto withoutSilences = [](const std::vector<int16_t>& samples, size_t end) {
        std::vector<int16_t> kept;
        for (size_t i = 0; i < end;) {
            size_t zeros = i;
            while (zeros < end && samples[zeros] == 0)
                ++zeros;
            if (zeros - i < 16)
                kept.insert(kept.end(), samples.begin() + int64_t(i), samples.begin() + int64_t(zeros));
            if (zeros < end)
                kept.push_back(samples[zeros]);
            i = zeros + 1;
        }
        return kept;
    };
    const std::vector<int16_t> heard = withoutSilences(played, played.size());
    const std::vector<int16_t> oracle = withoutSilences(expected, expected.size());
    const auto correlation = [&](int64_t offset, size_t from, size_t to) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = from; i < to && i < oracle.size(); ++i) {
            const int64_t j = offset + int64_t(i);
            const double x = oracle[i], y = j >= 0 && size_t(j) < heard.size() ? heard[size_t(j)] : 0;
            ab += x * y, aa += x * x, bb += y * y;
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    };
    int64_t offset = 0;
    double best = -1;
    for (int64_t at = -2304; at <= 2304; ++at) {
        const double match = correlation(at, oracle.size() / 2, oracle.size() / 2 + 512);
        if (match > best)
            best = match, offset = at;
    }
    ASSERT_GT(best, 0.99);
    EXPECT_GT(correlation(offset, 1152, oracle.size() - 1152), 0.99) << "every piece in order, none lost or repeated";
    EXPECT_NEAR(double(heard.size()), double(oracle.size()), 1152);
    EXPECT_GT(withoutSilences(played, beforeComplete).size(), oracle.size() * 3 / 4);
    channel->stop();
}

TEST_F(SoundScriptTest, URLSoundsLoadOnTheTransportFailLaterWithoutOneAndRemoteOnesReadNoLocalFile)
{
    host->urlLoads = &loads;
    std::vector<std::string> heard;
    auto hear = [&heard, this](SoundObject* sound) {
        for (const char* type : {"open", "progress", "complete", "ioError"})
            sound->addEventListener(text(type), listener([&heard, this](vm::VMObject* event) {
                std::string line = textOf(property(event, "type"));
                if (line == "ioError")
                    line += " " + std::to_string(int(numberOf(property(event, "errorID"))));
                heard.push_back(line);
            }), false, 0, false);
    };
    vm::VMObject* request = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://example.com/a.mp3")->toAtom()})));

    // Listeners added after the load started still hear its failure.
    SoundObject* lost = newSound();
    lost->_load(request, false, 1000);
    hear(lost);
    loads.service(nullptr);
    EXPECT_EQ(heard, std::vector<std::string> {"ioError 2032"});

    heard.clear();
    SoundObject* sound = newSound();
    sound->_load(request, false, 1000);
    hear(sound);
    loads.service(&transport);
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://example.com/a.mp3");
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i) {
        const uint8_t header[] = {0xff, 0xfb, 0x90, 0x00};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 413, 0);
    }
    transport.open();
    transport.send(bytes, bytes.size());
    transport.status(200, "FILE:///sounds/a.mp3");
    transport.finish(false);
    EXPECT_EQ(transport.stopped, 1) << "the Sound closed its finished load";
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "progress", "progress", "complete"}));
    EXPECT_EQ(sound->descriptor().format, 47u);
    EXPECT_EQ(sound->descriptor().sampleCount, 4 * 1152);
    EXPECT_EQ(sound->get_bytesTotal(), uint32_t(bytes.size()));
    EXPECT_EQ(textOf(sound->get_url()->toAtom()), "FILE:///sounds/a.mp3") << "the application's content reads local files";

    // Remote content led onto a local file reads nothing of it.
    heard.clear();
    useContext(player::testing::tableContext("http://example.com/game.swf"));
    SoundObject* remote = newSound();
    remote->_load(request, false, 1000);
    hear(remote);
    loads.service(&transport);
    transport.open();
    transport.status(302, "file:///home/player/secret.mp3");
    EXPECT_EQ(transport.current, nullptr) << "the load stopped";
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "ioError 2032"}));
    EXPECT_EQ(textOf(remote->get_url()->toAtom()), "http://example.com/a.mp3");
    useContext(player::testing::tableContext("app:/game.swf"));
    host->urlLoads = nullptr;
}

// Remote content reads the data of another origin's sound only when a policy file grants it:
// asked for with checkPolicyFile, else decided by the policy files already known.
TEST_F(SoundScriptTest, AnotherOriginsSoundDataIsReadableOnlyUnderAGrantingPolicy)
{
    struct Fetcher final : player::PolicyFileFetcher {
        void fetch(const std::string& url) override { urls.push_back(url); }
        std::vector<std::string> urls;
    } fetcher;
    player::PolicyFileManager policies {&fetcher, nullptr, [] { return 0u; }};
    sounding.sandbox = RecordingSystemServices::kRemote;
    sounding.contentUrl = "http://game.test/m.swf";
    sounding.policyManager = &policies;
    vm::VMObject* request = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://example.com/a.mp3")->toAtom()})));
    auto extractError = [&](SoundObject* sound) { return errorOf([&] { sound->extract(newByteArray(), 10, 0); }); };

    SoundObject* unasked = newSound();
    unasked->_load(request, false, 1000);
    EXPECT_NE(extractError(unasked).find("2122"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_TRUE(fetcher.urls.empty()) << "nothing is fetched without checkPolicyFile";

    SoundObject* asked = newSound();
    asked->_load(request, true, 1000);
    EXPECT_NE(extractError(asked).find("2122"), std::string::npos) << "undecided while the policy loads";
    policies.service();
    ASSERT_EQ(fetcher.urls, std::vector<std::string> {"http://example.com/crossdomain.xml"});
    const player::PolicyFileFetcher::Headers headers {{"Content-Type", "text/x-cross-domain-policy"}};
    policies.onHttpPolicyLoaded(fetcher.urls[0], fetcher.urls[0], true,
                                "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", &headers);
    EXPECT_EQ(extractError(asked), "");

    // Once the files are known, a load without the flag is decided by them.
    SoundObject* known = newSound();
    known->_load(request, false, 1000);
    EXPECT_EQ(extractError(known), "");

    // The game's own sound that a redirect leads to another origin is read under that origin's
    // policy: undecided until it answers when asked for, refused at once by the unknown files
    // when not.
    host->urlLoads = &loads;
    vm::VMObject* own = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::URLRequest, {text("http://game.test/b.mp3")->toAtom()})));
    auto loadRedirected = [&](bool checkPolicyFile) {
        SoundObject* sound = newSound();
        sound->_load(own, checkPolicyFile, 1000);
        EXPECT_EQ(extractError(sound), "") << "the game's own origin";
        loads.service(&transport);
        EXPECT_TRUE(transport.requests.back().checksOtherOrigins) << "the Sound checks another origin's response itself";
        transport.open();
        transport.status(200, "http://elsewhere.test/b.mp3");
        return sound;
    };
    SoundObject* unaskedRedirect = loadRedirected(false);
    EXPECT_NE(extractError(unaskedRedirect).find("2122"), std::string::npos);
    EXPECT_EQ(fetcher.urls.size(), 1u) << "nothing is fetched without checkPolicyFile";
    SoundObject* askedRedirect = loadRedirected(true);
    EXPECT_NE(extractError(askedRedirect).find("2122"), std::string::npos) << "undecided while the policy loads";
    policies.service();
    ASSERT_EQ(fetcher.urls.size(), 2u);
    EXPECT_EQ(fetcher.urls[1], "http://elsewhere.test/crossdomain.xml");
    policies.onHttpPolicyLoaded(fetcher.urls[1], fetcher.urls[1], true,
                                "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", &headers);
    EXPECT_EQ(extractError(askedRedirect), "");
    EXPECT_NE(extractError(unaskedRedirect).find("2122"), std::string::npos) << "its verdict was made when the response came";
    sounding.policyManager = nullptr;
    sounding.sandbox = RecordingSystemServices::kApplication;
    host->urlLoads = nullptr;
}

} // namespace
} // namespace api::testing
