// Script cameras over the host's capture model and microphones over fake inputs that the player's
// platform factory hands out: the settings each device keeps, what vanished devices answer, and
// the events and links the microphone makes.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/CameraClass.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/media/VideoObject.h"
#include "api/natives/media/MicrophoneClass.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/bitmap/SBitmapCore.h"
#include "legacy/CameraCore.h"
#include "legacy/LegacyContext.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyCamera.h"
#include "platform/host/av/CaptureDevice.h"
#include "platform/host/core/DeviceProfile.h"
#include "legacy/ScriptObject.h"
#include "tests/platform/ios/devices/NamedMicrophones.h"
#include "media/microphone/MicrophoneDevice.h"
#include "media/sound/StreamMessage.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSource.h"
#include "platform/host/testing/LeftChannelSink.h"
#include "platform/ios/audio/IOSAudioPlatform.h"
#include "media/sound/AudioPlatform.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "diagnostics/SettingsManager.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using platform::host::AudioEngine;

// Two host inputs, both hearing the engine's source.
class CaptureFactory final : public PlatformFactory {
public:
    platform::devicetest::NamedMicrophones inputs {{"Built-in", "Headset"}};
    media::MicrophoneManager devices {inputs};

    media::MicrophoneManager& microphones() override { return devices; }
};

// A 440 Hz tone that falls silent at a given millisecond of the engine's time line.
class ToneThenQuiet final : public platform::host::AudioSource {
public:
    explicit ToneThenQuiet(uint64_t quietFromMs) : quietFromMs_(quietFromMs) {}
    int16_t sampleAt(uint64_t index, uint32_t rate) const override
    {
        return index * 1000 / rate >= quietFromMs_ ? 0 : tone_.sampleAt(index, rate);
    }

private:
    uint64_t quietFromMs_;
    platform::host::ToneSource tone_;
};

class CaptureDevicesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        engine = std::make_unique<AudioEngine>(nullptr);
        AudioEngine::setCurrent(engine.get());
        player->platformFactory = &factory;
        // The cameras' cores, and the settings they keep, last for the process: each test starts
        // from their defaults whatever ran before it.
        for (legacy::CameraCore* core : player->captureDevices().host().cameras())
            core->initDefaults();
        enterMovieCode();
    }
    void TearDown() override
    {
        // The script core takes the player's microphones, and their capture, with it.
        SystemNativesTest::TearDown();
        AudioEngine::setCurrent(nullptr);
        engine.reset();
    }

    // Host time passes in steps; before each, the capture threads deal with what the last one
    // gathered, so their time stamps and silence timeouts read the step's time however far behind
    // a busy machine leaves them. Every other step the player's microphones deliver what they owe.
    void run(uint64_t ms)
    {
        for (uint64_t done = 0; done < ms; done += 10) {
            awaitCaptures();
            advanceMs(10);
            if (done % 20 == 0 && player->microphones)
                player->microphones->poll();
        }
        awaitCaptures();
        if (player->microphones)
            player->microphones->poll();
    }
    void awaitCaptures()
    {
        for (int32_t index = 0; index < 2; ++index) {
            media::MicrophoneDevice* device = factory.devices.find(index);
            if (!device || !device->capturing())
                continue;
            int32_t waited = 0;
            for (; !factory.inputs.caughtUp(*device) && waited < 20000; ++waited)
                usleep(500);
            ASSERT_LT(waited, 20000) << "the capture thread of input " << index << " never caught up";
        }
    }
    media::MicrophoneDevice& deviceOf(MicrophoneObject* object)
    {
        return *factory.devices.find(object->get_index());
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom callMethod(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom staticCall(uint32_t classId, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        return callMethod(toplevel->playerClass(int32_t(classId))->toAtom(), name, arguments);
    }
    CameraObject* camera(const char* name)
    {
        return static_cast<CameraObject*>(vm::atomPointer(staticCall(Block::ClassId::Camera, "getCamera", {text(name)->toAtom()})));
    }
    MicrophoneObject* microphone(int32_t index)
    {
        return static_cast<MicrophoneObject*>(vm::atomPointer(staticCall(Block::ClassId::Microphone, "getMicrophone", {core->intToAtom(index)})));
    }
    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(width), core->doubleToAtom(height)});
    }
    vm::ByteArrayObject* byteArray() { return static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray(); }

    std::unique_ptr<AudioEngine> engine;
    CaptureFactory factory;
};

TEST_F(CaptureDevicesTest, CameraSettingsAreClampedAsTheCoreKeepsThem)
{
    EXPECT_EQ(readStatic(Block::ClassId::Camera, "isSupported"), vm::kTrueAtom);
    // The first iPad has no camera hardware, whatever its profile lists.
    platform::host::DeviceProfile firstPad = platform::host::DeviceProfile::current();
    firstPad.machine = "iPad1,1";
    platform::host::DeviceProfile::setCurrent(&firstPad);
    EXPECT_EQ(readStatic(Block::ClassId::Camera, "isSupported"), vm::kFalseAtom);
    platform::host::DeviceProfile::setCurrent(nullptr);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Camera, "names")), "Back Camera,Front Camera");
    EXPECT_EQ(textOf(staticCall(Block::ClassId::Camera, "getCamera", {text("9")->toAtom()})), "null");
    CameraObject* device = camera("1");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->get_index(), 1);
    EXPECT_EQ(textOf(device->get_position()->toAtom()), "front");
    EXPECT_EQ(textOf(get(device->toAtom(), "name")), "Front Camera");
    EXPECT_EQ(device->get_width(), 160) << "the defaults";
    EXPECT_EQ(device->get_fps(), 15);

    device->setMode(4000, 3000, 100, true);
    EXPECT_EQ(device->get_width(), 640) << "the front camera's largest mode";
    EXPECT_EQ(device->get_height(), 480);
    EXPECT_EQ(device->get_fps(), 60) << "held to 60: every mode takes the requested rate";

    for (const auto& [timeout, stored] : {std::pair {-1, 2000}, {-5, 0}, {700, 700}}) {
        device->setMotionLevel(150, timeout);
        EXPECT_EQ(device->get_motionLevel(), 100);
        EXPECT_EQ(device->get_motionTimeout(), stored) << timeout;
    }
    for (const auto& [given, stored] : {std::pair {0, 1}, {1000, 300}, {20, 20}}) {
        device->setKeyFrameInterval(given);
        EXPECT_EQ(device->get_keyFrameInterval(), stored) << given;
    }
    device->setQuality(0, 0);
    EXPECT_EQ(device->get_bandwidth(), 16384) << "both zero change nothing";
    EXPECT_EQ(device->get_quality(), 0);
    device->setQuality(-5, 50);
    EXPECT_EQ(device->get_bandwidth(), 0);
    EXPECT_EQ(device->get_quality(), 50);
}

TEST_F(CaptureDevicesTest, FramesReachAVideoThroughItsConsumerListAndTheirPixelsCopyInsideTheFrame)
{
    CameraObject* device = camera("0");
    ASSERT_NE(device, nullptr);
    device->setMode(4, 2, 15, true);
    ASSERT_EQ(device->get_width(), 4);
    vm::ByteArrayObject* bytes = byteArray();
    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(0, 0, 1, 1))), bytes);
    EXPECT_EQ(bytes->bytes().length(), 0u) << "no frame before anything consumes the camera";

    auto* video = static_cast<VideoObject*>(vm::atomPointer(construct(Block::ClassId::Video, {})));
    video->attachCamera(device);
    legacy::LegacyCamera* shared = device->camera();
    ASSERT_EQ(legacy::DisplayConsumerList::objectOf(shared->displayConsumers().head()), video->node());
    for (int tick = 0; tick < 400 && !shared->frame().pixels; ++tick) {
        player->captureDevices().tick();
        usleep(5000);
    }
    ASSERT_NE(shared->frame().pixels, nullptr) << "the camera started for its video";
    EXPECT_TRUE(shared->core().capturing());
    EXPECT_EQ(video->get_videoWidth(), 4);
    EXPECT_EQ(video->get_videoHeight(), 2);

    // The centre 4 x 2 of the back camera's smallest mode, 194 x 144, of the frame shown: its
    // picture rows are the buffer's from the last. The centre shows bars only, which repeat
    // after as many frames as the frame is wide.
    std::vector<uint32_t> drawn(194 * 144);
    const uint32_t* shown = shared->frame().pixels;
    for (uint64_t n = 0; n < 194; ++n) {
        platform::host::SyntheticCaptureDevice::drawFrame(drawn.data(), 194, 144, n);
        if (std::equal(shown, shown + 4, drawn.begin() + 71 * 194 + 95) && std::equal(shown + 4, shown + 8, drawn.begin() + 72 * 194 + 95))
            break;
    }
    auto expected = [&drawn](int32_t x, int32_t y) { return drawn[size_t(71 + y) * 194 + size_t(95 + x)]; };
    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(3, 1, 5, 5))), bytes);
    ASSERT_EQ(bytes->bytes().length(), 4u) << "cut to the one pixel inside";
    const uint32_t word = expected(3, 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes->bytes().data(), bytes->bytes().data() + 4),
              (std::vector<uint8_t> {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)}))
        << "big-endian by default";
    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(10, 10, 4, 4))), bytes);
    EXPECT_EQ(bytes->bytes().length(), 4u) << "outside the frame nothing is written";

    auto* vectorClass = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vm::kClassVectorUint));
    auto* vector = static_cast<vm::UIntVectorObject*>(vectorClass->newVector(6));
    device->copyToVector(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(0, 1, 2, 1))), vector);
    EXPECT_EQ(vector->getLength(), 6u) << "never shrinks";
    EXPECT_EQ(vector->getUnsigned(0), expected(0, 1));
    EXPECT_EQ(vector->getUnsigned(1), expected(1, 1));
    EXPECT_EQ(messageOf([&] { device->copyToByteArray(nullptr, nullptr); }), "Error #2007: Parameter rect must be non-null.");

    // The video shows the same picture, upright.
    display::SObject* node = video->node();
    ASSERT_NE(node->aux().attachedVideo, nullptr);
    display::SCharacter* shownBitmap = node->aux().attachedVideo->frameBitmap(*node);
    ASSERT_NE(shownBitmap, nullptr);
    display::SBitmapCore& picture = *shownBitmap->bitmapCore;
    ASSERT_EQ(picture.width(), 4);
    ASSERT_EQ(picture.height(), 2);
    picture.lockBits(false);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, picture.pixels() + y * picture.rowBytes() + 4 * x, 4);
            EXPECT_EQ(pixel, expected(x, y)) << x << ", " << y;
        }
    }
    picture.unlockBits();

    video->attachCamera(nullptr);
    EXPECT_EQ(node->aux().attachedVideo, nullptr) << "the video shows nothing of the camera";
    EXPECT_EQ(shared->displayConsumers().head(), nullptr);
    EXPECT_FALSE(shared->started()) << "its only consumer gone, the camera stops";
    EXPECT_FALSE(shared->core().capturing());
    EXPECT_EQ(video->get_videoWidth(), 0);
}

TEST_F(CaptureDevicesTest, MicrophoneSettingsFollowTheDeviceAndAnUnknownCodecIsAnErrorEvent)
{
    EXPECT_EQ(readStatic(Block::ClassId::Microphone, "isSupported"), vm::kTrueAtom);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Microphone, "names")), "Built-in,Headset");
    MicrophoneObject* input = microphone(-1);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(textOf(get(input->toAtom(), "name")), "Built-in");
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "nellymoser");
    EXPECT_EQ(input->get_rate(), 8);
    EXPECT_EQ(input->get_silenceLevel(), 10);
    EXPECT_EQ(input->get_silenceTimeout(), 2000);
    EXPECT_EQ(input->get_encodeQuality(), 6);
    EXPECT_EQ(input->get_gain(), 50) << "the user's setting";
    EXPECT_EQ(deviceOf(input).formatWord(), 0x52u);

    std::vector<std::string> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        heard.push_back(textOf(get(argv[1], "type")) + " " + textOf(get(argv[1], "errorID")) + " " + textOf(get(argv[1], "text")));
    });
    callMethod(input->toAtom(), "addEventListener", {text("error")->toAtom(), listener->toAtom()});
    input->set_rate(44);
    EXPECT_EQ(deviceOf(input).pendingFormat(), 0x6e);
    set(input->toAtom(), "codec", text("SPEEX")->toAtom());
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "speex");
    EXPECT_EQ(input->get_rate(), 16) << "speex records at 16 kHz";
    EXPECT_EQ(deviceOf(input).pendingFormat(), 0xb2);
    set(input->toAtom(), "codec", text("mp3")->toAtom());
    EXPECT_EQ(heard, (std::vector<std::string> {"error 0 The codec string was unknown."}));
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "speex") << "unchanged";
    EXPECT_EQ(messageOf([&] { input->set_codec(nullptr); }), "Error #2007: Parameter codecString must be non-null.");

    const struct {
        const char* codec;
        int32_t rateAsked, rate;
    } rates[] = {{"nellymoser", 7, 8}, {"nellymoser", 30, 44}, {"nellymoser", 1, 5}, {"pcmu", 44, 8}};
    for (const auto& row : rates) {
        input->set_codec(text(row.codec));
        input->set_rate(row.rateAsked);
        EXPECT_EQ(input->get_rate(), row.rate) << row.codec << " " << row.rateAsked;
    }
    input->set_framesPerPacket(20);
    EXPECT_EQ(input->get_framesPerPacket(), 8) << "pcmu honours frames per packet";
    input->set_encodeQuality(3);
    EXPECT_EQ(input->get_encodeQuality(), 6) << "only speex takes a quality";
    input->set_gain(250);
    EXPECT_EQ(input->get_gain(), 100);
    input->setSilenceLevel(-4, -1);
    EXPECT_EQ(input->get_silenceLevel(), 0);
    EXPECT_EQ(input->get_silenceTimeout(), 2000);
    EXPECT_EQ(input->get_muted(), false);
    EXPECT_EQ(input->get_activityLevel(), -1) << "not capturing";
    EXPECT_NE(get(input->toAtom(), "soundTransform"), get(input->toAtom(), "soundTransform")) << "a new transform at each read";
}

TEST_F(CaptureDevicesTest, EachDeviceIsOneObjectAndTheUsersDefaultIsHonoured)
{
    legacy::LegacyContext& values = player->movieContent().legacyRuntime().context();
    player->settings().setValue("defaultmicrophone", values.makeString(u"Headset"));
    MicrophoneObject* headset = microphone(1);
    ASSERT_NE(headset, nullptr);
    EXPECT_EQ(microphone(1), headset) << "get twice gives one object";
    MicrophoneObject* byDefault = microphone(-1);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->get_index(), 1) << "the setting names the second device";
    EXPECT_NE(byDefault, headset) << "asked as the default, a second object";
    EXPECT_EQ(microphone(-1), byDefault);
    EXPECT_EQ(microphone(2), nullptr);
    EXPECT_EQ(microphone(-2), nullptr);
    headset->set_gain(80);
    EXPECT_EQ(byDefault->get_gain(), 80) << "one device behind both";
}

TEST_F(CaptureDevicesTest, LoopbackAndSampleListenersRunTheCaptureOnce)
{
    MicrophoneObject* input = microphone(1);
    media::MicrophoneDevice& device = deviceOf(input);
    input->setLoopBack(true);
    input->setLoopBack(true);
    EXPECT_TRUE(device.capturing());
    input->setLoopBack(false);
    EXPECT_FALSE(device.capturing()) << "the only loopback gone, the capture stops";

    int events = 0;
    std::vector<float> floats;
    double position = -1;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        ++events;
        if (position < 0)
            position = core->atomToNumber(get(argv[1], "position"));
        auto* data = static_cast<vm::ByteArrayObject*>(vm::atomPointer(get(argv[1], "data")));
        vm::ByteArray& bytes = data->bytes();
        EXPECT_EQ(bytes.position(), 0u);
        for (uint32_t at = 0; at + 4 <= bytes.length(); at += 4) {
            uint32_t word = uint32_t(bytes.data()[at]) << 24 | uint32_t(bytes.data()[at + 1]) << 16 |
                            uint32_t(bytes.data()[at + 2]) << 8 | bytes.data()[at + 3];
            float value;
            std::memcpy(&value, &word, 4);
            floats.push_back(value);
        }
    });
    input->setSilenceLevel(0, -1);
    callMethod(input->toAtom(), "addEventListener", {text("sampleData")->toAtom(), listener->toAtom()});
    EXPECT_TRUE(device.capturing());
    run(300);
    callMethod(input->toAtom(), "removeEventListener", {text("sampleData")->toAtom(), listener->toAtom()});
    EXPECT_FALSE(device.capturing());

    // The floats are the host's tone at 8 kHz times 2^-15, from where the capture began.
    ASSERT_GE(events, 1);
    ASSERT_GE(floats.size(), 1024u);
    EXPECT_EQ(position, 0);
    platform::host::ToneSource tone;
    uint64_t offset = 0;
    for (; offset < 8000; ++offset) {
        bool same = true;
        for (size_t i = 0; i < 64 && same; ++i)
            same = floats[i] == float(tone.sampleAt(offset + i, 8000) / 32768.0);
        if (same)
            break;
    }
    ASSERT_LT(offset, 8000u) << "the tone is in the samples";
    for (size_t i = 0; i < floats.size(); ++i)
        ASSERT_EQ(floats[i], float(tone.sampleAt(offset + i, 8000) / 32768.0)) << i;
}

TEST_F(CaptureDevicesTest, QuietAfterSpeechIsOneActivityEventEachWay)
{
    engine->setInputSource(std::make_unique<ToneThenQuiet>(600));
    MicrophoneObject* input = microphone(0);
    std::vector<std::string> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        heard.push_back(textOf(get(argv[1], "type")) + " " + textOf(get(argv[1], "activating")));
    });
    callMethod(input->toAtom(), "addEventListener", {text("activity")->toAtom(), listener->toAtom()});
    input->setLoopBack(true);
    run(400);
    EXPECT_EQ(heard, (std::vector<std::string> {"activity true"}));
    EXPECT_GT(input->get_activityLevel(), 10);
    run(1800);
    EXPECT_EQ(heard.size(), 1u) << "quiet for less than the timeout";
    run(600);
    EXPECT_EQ(heard, (std::vector<std::string> {"activity true", "activity false"}));
    input->setLoopBack(false);
}

// A stream publishing the microphone, keeping what it is sent.
class Publisher final : public MicrophonePublisher {
public:
    bool publishing() override { return isPublishing; }
    uint32_t streamId() override { return 7; }
    void publish(media::StreamMessage* message, int32_t time) override
    {
        std::lock_guard hold(lock);
        packets.push_back({message->streamId, message->payloadSize(), message->payloadSize() ? message->payload()[0] : -1, time});
        message->release();
    }
    struct Packet {
        uint32_t streamId;
        int32_t size;
        int32_t first;
        int32_t time;
    };
    std::atomic<bool> isPublishing {true};
    std::mutex lock;
    std::vector<Packet> packets;
};

TEST_F(CaptureDevicesTest, APublishingStreamGetsThePlainPacketBesideTheLoopbacksTransformedCopy)
{
    MicrophoneObject* input = microphone(0);
    auto* microphones = static_cast<MicrophoneClass*>(toplevel->playerClass(Block::ClassId::Microphone));
    MicrophoneInstance* instance = MicrophoneInstanceManager::of(*player).get(0, microphones);
    ASSERT_EQ(instance->object(), input);
    Publisher stream;
    instance->addStream(&stream);
    input->setLoopBack(true);
    input->setSilenceLevel(0, -1);
    run(200);
    stream.isPublishing = false;
    run(100);
    const size_t published = [&] {
        std::lock_guard hold(stream.lock);
        return stream.packets.size();
    }();
    run(100);
    instance->removeStream(&stream);
    input->setLoopBack(false);
    EXPECT_FALSE(deviceOf(input).capturing());
    std::lock_guard hold(stream.lock);
    EXPECT_EQ(stream.packets.size(), published) << "nothing once the stream stopped publishing";
    ASSERT_GE(published, 3u);
    for (const Publisher::Packet& packet : stream.packets) {
        EXPECT_EQ(packet.streamId, 7u);
        EXPECT_EQ(packet.size, 65) << "256 Nellymoser samples in one block, no transform";
        EXPECT_EQ(packet.first, 0x52);
        EXPECT_GE(packet.time, 0);
    }
}

TEST_F(CaptureDevicesTest, AVanishedMicrophoneStaysListedWithoutAnIndex)
{
    MicrophoneObject* headset = microphone(1);
    headset->set_gain(70);
    factory.inputs.setNames({"Built-in"});
    call("skellan.media.scanHardware", {});
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Microphone, "names")), "Built-in");
    EXPECT_EQ(headset->get_index(), -1);
    EXPECT_EQ(headset->get_gain(), 70) << "its settings stay";
    EXPECT_EQ(textOf(get(headset->toAtom(), "name")), "Headset");
    EXPECT_EQ(microphone(1), nullptr);
    factory.inputs.setNames({"Built-in", "Headset"});
    call("skellan.media.scanHardware", {});
    EXPECT_EQ(microphone(1)->get_gain(), 50) << "plugged in again, a fresh device";
}

std::vector<std::string> legacyActivity;

void recordLegacyActivity(legacy::LegacyNativeCall& call)
{
    auto& runtime = *static_cast<player::LegacyRuntime*>(call.player);
    legacyActivity.push_back(call.argumentCount == 1 ? runtime.toText(call.arguments[0]) : "arguments " + std::to_string(call.argumentCount));
}

// First-generation content reaches the microphones through the Microphone natives (class 2104) by
// their call numbers, as its own class library binds them.
class LegacyMicrophoneTest : public CaptureDevicesTest {
protected:
    using ScriptAtom = legacy::ScriptAtom;
    using ScriptObject = legacy::ScriptObject;

    void SetUp() override
    {
        CaptureDevicesTest::SetUp();
        MicrophoneInstanceManager::of(*player);
        legacyActivity.clear();
    }

    player::LegacyRuntime& runtime() { return player->movieContent().legacyRuntime(); }
    static ScriptObject* asObject(ScriptAtom value) { return legacy::LegacyContext::asObject(value); }
    ScriptAtom native(int32_t method, ScriptObject* thisObject, std::vector<ScriptAtom> arguments)
    {
        ScriptObject* global = runtime().getGlobalObject();
        ScriptAtom numbers[2] = {runtime().number(2104), runtime().number(method)};
        ScriptAtom function;
        runtime().callFunction(asObject(global->getMember("ASnative")), global, numbers, 2, function);
        ScriptAtom result;
        runtime().callFunction(asObject(function), thisObject, arguments.data(), int(arguments.size()), result);
        return result;
    }
    // The class a class library defines: a constructor with a prototype.
    ScriptObject* defineClass()
    {
        ScriptAtom constructor;
        runtime().makeNativeFunction(2104, 999, true, constructor);
        runtime().getGlobalObject()->setMemberByName("Microphone", constructor);
        return asObject(asObject(constructor)->getMember("prototype"));
    }
    ScriptObject* getMicrophone(std::vector<ScriptAtom> index) { return asObject(native(200, nullptr, std::move(index))); }
    std::string member(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        return runtime().getMemberByName(object, name, value) ? runtime().toText(value) : "(none)";
    }
    ScriptAtom number(double value) { return runtime().number(value); }
    MicrophoneInstance* instanceOf(ScriptObject* object) { return MicrophoneInstanceManager::of(*player).instanceForObject(object); }
};

TEST_F(LegacyMicrophoneTest, GetReusesItsObjectAndNamesListTheDevices)
{
    ScriptObject* prototype = defineClass();
    player->settings().setValue("defaultmicrophone", runtime().context().makeString(u"Headset"));
    ScriptObject* headset = getMicrophone({number(1)});
    ASSERT_NE(headset, nullptr);
    EXPECT_EQ(headset->kind(), ScriptObject::kMicrophone);
    EXPECT_EQ(headset->proto(), prototype);
    EXPECT_NE(prototype->findSlot(runtime().name("gain")), nullptr) << "the getters are the class's";
    EXPECT_EQ(getMicrophone({number(1)}), headset) << "get twice gives one object";
    ScriptObject* byDefault = getMicrophone({});
    ASSERT_NE(byDefault, nullptr);
    EXPECT_NE(byDefault, headset) << "asked as the default, a second object";
    EXPECT_EQ(getMicrophone({ScriptAtom::undefined()}), byDefault);
    EXPECT_EQ(member(byDefault, "index"), "1") << "the setting names the second device";
    EXPECT_EQ(member(byDefault, "name"), "Headset");
    EXPECT_EQ(native(200, nullptr, {number(2)}), ScriptAtom::null());
    EXPECT_EQ(native(200, nullptr, {number(-2)}), ScriptAtom::null());

    ScriptObject* names = asObject(native(201, nullptr, {}));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->kind(), ScriptObject::kArray);
    ASSERT_EQ(names->getLength(), 2);
    EXPECT_EQ(runtime().toText(names->getIndexedMember(0)), "Built-in");
    EXPECT_EQ(runtime().toText(names->getIndexedMember(1)), "Headset");

    ScriptObject* plain = runtime().newScriptObject();
    EXPECT_EQ(instanceOf(plain), nullptr);
    EXPECT_EQ(native(106, plain, {}), ScriptAtom::undefined()) << "not a microphone: nothing";
    native(2, plain, {number(10)});
    EXPECT_EQ(member(headset, "gain"), "50");
}

TEST_F(LegacyMicrophoneTest, SettersByCallNumberReachTheDeviceAndTheGettersReadIt)
{
    runtime().setVersionMovieVersion(10);
    defineClass();
    ScriptObject* input = getMicrophone({number(0)});
    ASSERT_NE(input, nullptr);
    const struct {
        int32_t setter;
        std::vector<ScriptAtom> arguments;
        const char* getter;
        const char* shown;
    } rows[] = {
        {0, {number(150)}, "silenceLevel", "100"},
        {0, {number(-4)}, "silenceTimeout", "2000"},
        {0, {number(5), number(700)}, "silenceTimeout", "700"},
        {1, {number(44)}, "rate", "44"},
        {2, {number(250)}, "gain", "100"},
        {2, {}, "gain", "100"},
        {3, {ScriptAtom::makeBool(true)}, "useEchoSuppression", "1"},
        {4, {runtime().string("SPEEX")}, "codec", "speex"},
        {6, {number(3)}, "encodeQuality", "3"},
        {4, {runtime().string("mp3")}, "rate", "16"},
        {4, {runtime().string("pcmu")}, "codec", "pcmu"},
        {5, {number(20)}, "framesPerPacket", "8"},
    };
    for (const auto& row : rows) {
        native(row.setter, input, row.arguments);
        EXPECT_EQ(member(input, row.getter), row.shown) << row.setter << " then " << row.getter;
    }
    EXPECT_EQ(member(input, "silenceLevel"), "5");
    EXPECT_EQ(member(input, "codec"), "pcmu") << "an unknown codec changes nothing";
    EXPECT_EQ(member(input, "index"), "0");
    EXPECT_EQ(member(input, "name"), "Built-in");
    EXPECT_EQ(member(input, "muted"), "false");
    EXPECT_EQ(member(input, "activityLevel"), "-1") << "not capturing";
    EXPECT_EQ(instanceOf(input)->device().gain(), 100);
}

TEST_F(LegacyMicrophoneTest, VersionNineContentSeesNoCodecAndAMicrophoneWithoutAClassCarriesItsGetters)
{
    runtime().setVersionMovieVersion(9);
    ScriptObject* input = getMicrophone({number(1)});
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(member(input, "name"), "Headset");
    EXPECT_EQ(member(input, "rate"), "8");
    for (const char* name : {"codec", "framesPerPacket", "encodeQuality"})
        EXPECT_EQ(member(input, name), "(none)") << name;
}

TEST_F(LegacyMicrophoneTest, QuietAfterSpeechCallsOnActivityEachWay)
{
    engine->setInputSource(std::make_unique<ToneThenQuiet>(600));
    defineClass();
    ScriptObject* input = getMicrophone({number(0)});
    ASSERT_NE(input, nullptr);
    ScriptObject* onActivity = runtime().newScriptObject();
    onActivity->makeNativeFunction(&recordLegacyActivity, 0);
    input->setMemberByName("onActivity", legacy::LegacyContext::objectAtom(onActivity));
    MicrophoneInstance* instance = instanceOf(input);
    ASSERT_NE(instance, nullptr);
    Publisher stream;
    instance->addStream(&stream);
    EXPECT_TRUE(instance->device().capturing());
    run(400);
    EXPECT_EQ(legacyActivity, (std::vector<std::string> {"true"}));
    EXPECT_GT(runtime().toNumber(native(101, input, {}), false), 10);
    run(1800);
    EXPECT_EQ(legacyActivity.size(), 1u) << "quiet for less than the timeout";
    run(600);
    EXPECT_EQ(legacyActivity, (std::vector<std::string> {"true", "false"}));
    instance->removeStream(&stream);
    EXPECT_FALSE(instance->device().capturing()) << "the only stream gone, the capture stops";
}


// A first-generation clip hears a microphone through the clip's attachAudio (class 900, method 8),
// played through the platform's stream outputs into the host's mix.
class LegacyClipAudioTest : public LegacyMicrophoneTest {
protected:
    void SetUp() override
    {
        LegacyMicrophoneTest::SetUp();
        platform::IOSAudioPlatform::install();
        auto heard = std::make_unique<AudioEngine>(std::make_unique<platform::host::testing::LeftChannelSink>(left));
        AudioEngine::setCurrent(heard.get());
        engine = std::move(heard);
        clip = std::make_unique<display::SObject>();
        clip->character = &character;
        clip->timeline = &movie;
    }
    void TearDown() override
    {
        LegacyMicrophoneTest::TearDown();
        media::AudioPlatform::install(nullptr);
    }
    void attachAudio(ScriptAtom source)
    {
        ScriptObject* global = runtime().getGlobalObject();
        ScriptAtom numbers[2] = {runtime().number(900), runtime().number(8)};
        ScriptAtom function;
        runtime().callFunction(asObject(global->getMember("ASnative")), global, numbers, 2, function);
        ScriptAtom result;
        runtime().callFunction(asObject(function), runtime().clipObject(clip.get()), &source, 1, result);
    }
    // Blocks of 10 ms of what was heard since `from` that sound, and the sign changes in them.
    std::pair<size_t, size_t> loudBlocks(size_t from)
    {
        constexpr size_t kBlock = AudioEngine::kRate / 100;
        size_t loud = 0, crossings = 0;
        for (size_t block = std::max<size_t>(from, 1); block + kBlock <= left.size(); block += kBlock) {
            int16_t peak = 0;
            size_t changes = 0;
            for (size_t i = block; i < block + kBlock; ++i) {
                peak = std::max<int16_t>(peak, int16_t(std::abs(left[i])));
                changes += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
            }
            if (peak >= 1000)
                ++loud, crossings += changes;
        }
        return {loud, crossings};
    }

    std::vector<int16_t> left;
    std::unique_ptr<display::SObject> clip;
};

TEST_F(LegacyClipAudioTest, TheClipPlaysTheMicrophoneUntilItsSourceGoes)
{
    ScriptObject* input = getMicrophone({number(0)});
    ASSERT_NE(input, nullptr);
    media::MicrophoneDevice& device = instanceOf(input)->device();
    attachAudio(legacy::LegacyContext::objectAtom(runtime().newScriptObject()));
    EXPECT_FALSE(device.capturing()) << "an object that is no microphone attaches nothing";
    attachAudio(legacy::LegacyContext::objectAtom(input));
    EXPECT_TRUE(device.capturing());
    attachAudio(legacy::LegacyContext::objectAtom(input));
    EXPECT_TRUE(instanceOf(input)->hasClip(clip.get()));
    run(3000);
    // The host's 440 Hz tone through Nellymoser: past the first second most blocks sound, at its pitch.
    const auto [loud, crossings] = loudBlocks(AudioEngine::kRate);
    EXPECT_GT(loud, 100u) << left.size();
    EXPECT_NEAR(double(crossings) / (double(loud) / 100), 880, 44) << loud;

    attachAudio(legacy::LegacyContext::objectAtom(runtime().newScriptObject()));
    EXPECT_TRUE(device.capturing()) << "nor does it detach";
    attachAudio(ScriptAtom::undefined());
    EXPECT_FALSE(device.capturing()) << "a value that is no object detaches";
    EXPECT_FALSE(instanceOf(input)->hasClip(clip.get()));
    const size_t detached = left.size();
    run(1000);
    EXPECT_EQ(loudBlocks(detached + AudioEngine::kRate / 5).first, 0u) << "silent once what was queued played";

    attachAudio(legacy::LegacyContext::objectAtom(input));
    EXPECT_TRUE(device.capturing());
    runtime().forgetClip(clip.get());
    clip.reset();
    run(100);
    EXPECT_FALSE(device.capturing()) << "the clip gone, it hears nothing";
}

// First-generation content reaches the cameras through the Camera natives (class 2102).
class LegacyCameraTest : public LegacyMicrophoneTest {
protected:
    ScriptAtom camera(int32_t method, ScriptObject* thisObject, std::vector<ScriptAtom> arguments)
    {
        ScriptObject* global = runtime().getGlobalObject();
        ScriptAtom numbers[2] = {runtime().number(2102), runtime().number(method)};
        ScriptAtom function;
        runtime().callFunction(asObject(global->getMember("ASnative")), global, numbers, 2, function);
        ScriptAtom result;
        runtime().callFunction(asObject(function), thisObject, arguments.data(), int(arguments.size()), result);
        return result;
    }
    ScriptObject* getCamera(std::vector<ScriptAtom> id) { return asObject(camera(200, nullptr, std::move(id))); }
    legacy::LegacyCamera* cameraOf(ScriptObject* object) { return player->captureDevices().findCamera(legacy::LegacyContext::objectAtom(object)); }
};

TEST_F(LegacyCameraTest, EachDomainHasOneCameraObjectPerDeviceOverTheCoreBothEnginesShare)
{
    ScriptObject* back = getCamera({runtime().string("0")});
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), legacy::LegacyCamera::kScriptObjectKind);
    EXPECT_EQ(getCamera({runtime().string("0")}), back) << "get twice gives one object";
    EXPECT_EQ(camera(200, nullptr, {runtime().string("7")}), ScriptAtom::null());
    ScriptObject* byDefault = getCamera({});
    ASSERT_NE(byDefault, nullptr);
    EXPECT_NE(byDefault, back) << "asked as the default, a second object";
    EXPECT_EQ(member(byDefault, "index"), "0");
    EXPECT_EQ(runtime().toText(player->settings().getValue("defaultcamera")), "Back Camera") << "the first device became the default";

    player::LegacySecurityContext* own = runtime().securityContext;
    runtime().securityContext = runtime().addSecurityContext(5, false);
    ScriptObject* foreign = getCamera({runtime().string("0")});
    runtime().securityContext = own;
    ASSERT_NE(foreign, nullptr);
    EXPECT_NE(foreign, back) << "another domain, another object";
    EXPECT_EQ(&cameraOf(foreign)->core(), &cameraOf(back)->core()) << "over the same core";

    CameraObject* script = static_cast<CameraObject*>(vm::atomPointer(staticCall(Block::ClassId::Camera, "getCamera", {text("0")->toAtom()})));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(&script->camera()->core(), &cameraOf(back)->core()) << "the newer engine's camera shares the core";
    for (const auto& [given, stored] : {std::pair {0.0, "1"}, {1000.0, "300"}, {20.4, "20"}}) {
        camera(2, back, {number(given)});
        EXPECT_EQ(member(back, "keyFrameInterval"), stored) << given;
    }
    EXPECT_EQ(script->get_keyFrameInterval(), 20);
    camera(0, back, {number(4000), number(3000), number(75)});
    EXPECT_EQ(member(back, "width"), "960") << "the back camera's largest mode, 1280 x 720, cut to 4:3";
    EXPECT_EQ(member(back, "height"), "720");
    EXPECT_EQ(member(back, "fps"), "60");
    EXPECT_EQ(script->get_width(), 960) << "one core";
    camera(3, back, {number(120), number(-5)});
    EXPECT_EQ(member(back, "motionLevel"), "100");
    EXPECT_EQ(member(back, "motionTimeout"), "0");
    EXPECT_EQ(member(back, "name"), "Back Camera");
    EXPECT_EQ(member(back, "muted"), "false");
    EXPECT_EQ(member(back, "activityLevel"), "-1") << "not started";
    ScriptObject* plain = runtime().newScriptObject();
    EXPECT_EQ(camera(101, plain, {}), ScriptAtom::undefined()) << "not a camera: nothing";

    static_cast<CameraClass*>(toplevel->playerClass(int32_t(Block::ClassId::Camera)))->_scanHardware();
    EXPECT_EQ(getCamera({runtime().string("0")}), back) << "the devices found again: the same camera objects";
    EXPECT_EQ(&cameraOf(back)->core(), &script->camera()->core());
    EXPECT_EQ(member(back, "width"), "960") << "and their settings";

    ScriptObject* names = asObject(camera(201, nullptr, {}));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->getLength(), 2);
    EXPECT_EQ(runtime().toText(names->getIndexedMember(0)), "Back Camera");
    EXPECT_EQ(runtime().toText(names->getIndexedMember(1)), "Front Camera");

    for (const auto& [motion, activity] : {std::pair {40.0, 100}, {70.0, 50}, {100.0, 0}})
        EXPECT_EQ(legacy::LegacyCamera::activityFromMotion(motion), activity) << motion;
}


// A stream the camera feeds; it publishes nothing.
class CameraStream final : public legacy::StreamConsumer {
public:
    bool sendsVideo() override { return false; }
    void sendVideo(media::StreamMessage*, int32_t) override {}
    void skipFrame() override { ++skipped; }
    int32_t skipped = 0;
};

// Ticks the player's cameras until the camera took that many frames.
bool takeFrames(player::CorePlayer& player, legacy::LegacyCamera& camera, int count, std::vector<int32_t>* levels = nullptr)
{
    for (int tick = 0, taken = 0; tick < 4000; ++tick) {
        if (!player.captureDevices().tick()) {
            usleep(2000);
            continue;
        }
        if (levels)
            levels->push_back(camera.activityLevel());
        if (++taken == count)
            return true;
    }
    return false;
}

TEST_F(LegacyCameraTest, MotionAtTheLevelCallsOnActivityAndItsEndWaitsForTheTimeout)
{
    ScriptObject* back = getCamera({runtime().string("0")});
    ASSERT_NE(back, nullptr);
    legacy::LegacyCamera* shared = cameraOf(back);
    ScriptObject* onActivity = runtime().newScriptObject();
    onActivity->makeNativeFunction(&recordLegacyActivity, 0);
    back->setMemberByName("onActivity", legacy::LegacyContext::objectAtom(onActivity));
    // The cores are the process's: another test may have left them otherwise.
    camera(0, back, {number(160), number(120), number(15)});
    camera(2, back, {number(15)});
    camera(3, back, {number(100)});
    CameraStream stream;
    intptr_t link = 0;
    shared->addStreamConsumer(&stream, &link);
    ASSERT_TRUE(takeFrames(*player, *shared, 4));
    EXPECT_EQ(stream.skipped, 4) << "neither sent nor measured";
    EXPECT_TRUE(legacyActivity.empty()) << "motion level 100 watches nothing";
    EXPECT_EQ(member(back, "activityLevel"), "0") << "started, nothing measured";

    camera(3, back, {number(0), number(500)});
    std::vector<int32_t> levels;
    ASSERT_TRUE(takeFrames(*player, *shared, 6, &levels));
    EXPECT_EQ(legacyActivity, (std::vector<std::string> {"true"}));
    EXPECT_EQ(levels.front(), 100) << "the first key frame measures nothing to compare";
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](int32_t level) { return level > 0 && level < 100; }))
        << "the moving bars measure some motion: " << ::testing::PrintToString(levels);
    EXPECT_EQ(member(back, "activityLevel"), std::to_string(levels.back()));

    // The bars never move as much as this.
    camera(3, back, {number(99), number(500)});
    ASSERT_TRUE(takeFrames(*player, *shared, 3));
    advanceMs(400);
    ASSERT_TRUE(takeFrames(*player, *shared, 3));
    EXPECT_EQ(legacyActivity.size(), 1u) << "less than the timeout since the last activity";
    advanceMs(100);
    ASSERT_TRUE(takeFrames(*player, *shared, 3));
    EXPECT_EQ(legacyActivity, (std::vector<std::string> {"true", "false"}));

    camera(3, back, {number(0), number(500)});
    ASSERT_TRUE(takeFrames(*player, *shared, 2));
    ASSERT_EQ(legacyActivity.size(), 3u);
    shared->removeStreamConsumer(&stream);
    EXPECT_EQ(link, 0);
    EXPECT_EQ(legacyActivity, (std::vector<std::string> {"true", "false", "true", "false"})) << "stopped, the activity ends at once";
    EXPECT_EQ(member(back, "activityLevel"), "-1");
}

TEST_F(CaptureDevicesTest, UnderNewerContentTheCameraDispatchesActivityEvents)
{
    movie.setQS3(true);
    player->levels = &movie;
    CameraObject* device = camera("0");
    ASSERT_NE(device, nullptr);
    device->setMode(160, 120, 15, true);
    device->setKeyFrameInterval(15);
    device->setMotionLevel(0, 100);
    std::vector<std::string> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        heard.push_back(textOf(get(argv[1], "type")) + " " + textOf(get(argv[1], "activating")));
    });
    auto* video = static_cast<VideoObject*>(vm::atomPointer(construct(Block::ClassId::Video, {})));
    video->attachCamera(device);
    ASSERT_TRUE(takeFrames(*player, *device->camera(), 2));
    EXPECT_TRUE(heard.empty()) << "nobody listens: nothing is measured";
    EXPECT_EQ(device->get_activityLevel(), 0);
    callMethod(device->toAtom(), "addEventListener", {text("activity")->toAtom(), listener->toAtom()});
    ASSERT_TRUE(takeFrames(*player, *device->camera(), 2));
    EXPECT_EQ(heard, (std::vector<std::string> {"activity true"}));
    EXPECT_GT(device->get_activityLevel(), 0) << "any motion is activity";
    video->attachCamera(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string> {"activity true", "activity false"}));
    EXPECT_EQ(device->get_activityLevel(), -1);
    player->levels = nullptr;
}

} // namespace
} // namespace api::testing
