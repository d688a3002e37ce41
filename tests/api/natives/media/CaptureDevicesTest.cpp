// Script cameras and microphones over fake devices that the player's platform factory hands out:
// the settings each device keeps, what vanished devices answer, and the events and links the
// microphone makes.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/CameraDirectory.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/media/MicrophoneDirectory.h"
#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A camera with a 4 x 2 frame whose pixel at (x, y) is 0xFF000000 + 16 * y + x.
class FakeCameraDevice final : public CameraDevice {
public:
    explicit FakeCameraDevice(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    std::string position() const override { return "front"; }
    void chooseMode(int32_t&, int32_t&, double&) override {}
    bool hasFrame() const override { return true; }
    void copyPixels(const display::SRECT& rect, uint32_t* argb) override
    {
        for (int32_t y = rect.ymin; y < rect.ymax; ++y)
            for (int32_t x = rect.xmin; x < rect.xmax; ++x)
                *argb++ = 0xFF000000u + uint32_t(16 * y + x);
    }

private:
    std::string name_;
};

class FakeCameras final : public CameraSource {
public:
    explicit FakeCameras(std::vector<std::string>& names) : names_(names) {}
    bool isSupported() override { return true; }
    std::vector<std::unique_ptr<CameraDevice>> scan() override
    {
        std::vector<std::unique_ptr<CameraDevice>> devices;
        for (const std::string& name : names_)
            devices.push_back(std::make_unique<FakeCameraDevice>(name));
        return devices;
    }

private:
    std::vector<std::string>& names_;
};

class FakeMicrophoneDevice final : public MicrophoneDevice {
public:
    FakeMicrophoneDevice(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string name() const override { return name_; }
    double activity() override { return 12; }
    void startPlayback(display::ScriptPlayer*) override { log_.push_back("play " + name_); }
    void stopPlayback(display::ScriptPlayer*) override { log_.push_back("stop " + name_); }
    void deliverSamples(bool on) override { log_.push_back(std::string(on ? "deliver " : "hold ") + name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class FakeMicrophones final : public MicrophoneSource {
public:
    FakeMicrophones(std::vector<std::string>& names, std::vector<std::string>& log, bool& denied)
        : names_(names), log_(log), denied_(denied)
    {
    }
    std::vector<std::unique_ptr<MicrophoneDevice>> scan() override
    {
        std::vector<std::unique_ptr<MicrophoneDevice>> devices;
        for (const std::string& name : names_)
            devices.push_back(std::make_unique<FakeMicrophoneDevice>(name, log_));
        return devices;
    }
    bool recordPermissionDenied() override { return denied_; }

private:
    std::vector<std::string>& names_;
    std::vector<std::string>& log_;
    bool& denied_;
};

class CaptureFactory final : public PlatformFactory {
public:
    std::vector<std::string> cameraNames {"0", "2"};
    std::vector<std::string> microphoneNames {"Built-in", "Headset"};
    std::vector<std::string> microphoneLog;
    bool recordDenied = false;

    std::unique_ptr<CameraSource> makeCameraSource() override { return std::make_unique<FakeCameras>(cameraNames); }
    std::unique_ptr<MicrophoneSource> makeMicrophoneSource() override
    {
        return std::make_unique<FakeMicrophones>(microphoneNames, microphoneLog, recordDenied);
    }
};

class CaptureDevicesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        player->platformFactory = &factory;
        enterMovieCode();
    }
    void TearDown() override
    {
        player->platformFactory = nullptr;
        SystemNativesTest::TearDown();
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

    CaptureFactory factory;
};

TEST_F(CaptureDevicesTest, CameraSettingsAreClampedAsTheDeviceKeepsThem)
{
    EXPECT_EQ(readStatic(Block::ClassId::Camera, "isSupported"), vm::kTrueAtom);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Camera, "names")), "0,2");
    EXPECT_EQ(textOf(staticCall(Block::ClassId::Camera, "getCamera", {text("9")->toAtom()})), "null");
    CameraObject* device = camera("2");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->get_index(), 2);
    EXPECT_EQ(textOf(device->get_position()->toAtom()), "front");

    device->setMode(4000, 3000, 100, true);
    EXPECT_EQ(device->get_width(), 1920);
    EXPECT_EQ(device->get_height(), 1440);
    EXPECT_EQ(device->get_fps(), 60);
    device->setMode(100, 4000, 29.5, true);
    EXPECT_EQ(device->get_width(), 48);
    EXPECT_EQ(device->get_height(), 1920);
    EXPECT_EQ(device->get_fps(), 30);

    for (const auto& [timeout, stored] : {std::pair {-1, 2000}, {-5, 0}, {700, 700}}) {
        device->setMotionLevel(150, timeout);
        EXPECT_EQ(device->get_motionLevel(), 100);
        EXPECT_EQ(device->get_motionTimeout(), stored) << timeout;
    }
    for (const auto& [given, stored] : {std::pair {0, 1}, {1000, 300}, {20, 20}}) {
        device->setKeyFrameInterval(given);
        EXPECT_EQ(device->get_keyFrameInterval(), stored) << given;
    }

    const int32_t bandwidth = device->get_bandwidth(), quality = device->get_quality();
    device->setQuality(0, 0);
    EXPECT_EQ(device->get_bandwidth(), bandwidth) << "both zero change nothing";
    EXPECT_EQ(device->get_quality(), quality);
    device->setQuality(-5, 50);
    EXPECT_EQ(device->get_bandwidth(), 0);
    EXPECT_EQ(device->get_quality(), 50);
}

TEST_F(CaptureDevicesTest, FramePixelsAreCopiedInsideTheFrameOnly)
{
    CameraObject* device = camera("0");
    device->setMode(4, 2, 15, true);
    vm::ByteArrayObject* bytes = byteArray();
    bytes->bytes().setPosition(0);
    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(3, 1, 5, 5))), bytes);
    ASSERT_EQ(bytes->bytes().length(), 4u) << "cut to the one pixel inside";
    EXPECT_EQ(std::vector<uint8_t>(bytes->bytes().data(), bytes->bytes().data() + 4), (std::vector<uint8_t> {0xFF, 0, 0, 0x13}))
        << "big-endian by default";
    EXPECT_EQ(bytes->bytes().position(), 4u);

    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(10, 10, 4, 4))), bytes);
    EXPECT_EQ(bytes->bytes().length(), 4u) << "outside the frame nothing is written";
    EXPECT_EQ(bytes->bytes().position(), 4u);

    auto* vectorClass = static_cast<vm::TypedVectorClass*>(toplevel->getClass(vm::kClassVectorUint));
    auto* vector = static_cast<vm::UIntVectorObject*>(vectorClass->newVector(6));
    device->copyToVector(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(0, 1, 2, 1))), vector);
    EXPECT_EQ(vector->getLength(), 6u) << "never shrinks";
    EXPECT_EQ(vector->getUnsigned(0), 0xFF000010u);
    EXPECT_EQ(vector->getUnsigned(1), 0xFF000011u);

    EXPECT_EQ(messageOf([&] { device->copyToByteArray(nullptr, nullptr); }), "Error #2007: Parameter rect must be non-null.");
    EXPECT_EQ(messageOf([&] { device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(0, 0, 1, 1))), nullptr); }),
              "Error #2007: Parameter destination must be non-null.");
}

TEST_F(CaptureDevicesTest, AVanishedCameraAnswersNothingAndIgnoresSetters)
{
    CameraObject* device = camera("2");
    factory.cameraNames = {"0"};
    call("skellan.media.scanHardware", {});
    EXPECT_EQ(device->get_index(), 0);
    EXPECT_EQ(device->get_width(), 0);
    EXPECT_EQ(textOf(get(device->toAtom(), "name")), "null");
    EXPECT_EQ(device->get_loopback(), false);
    device->setKeyFrameInterval(30);
    EXPECT_EQ(device->get_keyFrameInterval(), 0);
    vm::ByteArrayObject* bytes = byteArray();
    device->copyToByteArray(static_cast<vm::VMObject*>(vm::atomPointer(rectangle(0, 0, 1, 1))), bytes);
    EXPECT_EQ(bytes->bytes().length(), 0u);
    EXPECT_EQ(camera("0")->get_keyFrameInterval(), 15) << "the remaining camera kept its settings";
}

TEST_F(CaptureDevicesTest, MicrophoneCodecsAreComparedLowerCasedAndAnUnknownOneIsAnErrorEvent)
{
    EXPECT_EQ(readStatic(Block::ClassId::Microphone, "isSupported"), vm::kTrueAtom);
    EXPECT_EQ(textOf(readStatic(Block::ClassId::Microphone, "names")), "Built-in,Headset");
    MicrophoneObject* input = microphone(-1);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(textOf(get(input->toAtom(), "name")), "Built-in");
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "nellymoser");

    std::vector<std::string> heard;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        heard.push_back(textOf(get(argv[1], "type")) + " " + textOf(get(argv[1], "errorID")) + " " + textOf(get(argv[1], "text")));
    });
    callMethod(input->toAtom(), "addEventListener", {text("error")->toAtom(), listener->toAtom()});
    set(input->toAtom(), "codec", text("SPEEX")->toAtom());
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "speex");
    EXPECT_EQ(input->get_rate(), 16) << "speex records at 16 kHz";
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
}

TEST_F(CaptureDevicesTest, MicrophonesLinkOnceFollowTheRecordPermissionAndVanishQuietly)
{
    MicrophoneObject* input = microphone(1);
    input->setLoopBack(true);
    input->setLoopBack(true);
    EXPECT_EQ(factory.microphoneLog, (std::vector<std::string> {"play Headset"}));
    input->setLoopBack(false);
    EXPECT_EQ(factory.microphoneLog.back(), "stop Headset");

    vm::VMObject* listener = scriptFunction([](int32_t, vm::Atom*) {});
    callMethod(input->toAtom(), "addEventListener", {text("sampleData")->toAtom(), listener->toAtom()});
    EXPECT_EQ(factory.microphoneLog.back(), "deliver Headset");
    callMethod(input->toAtom(), "removeEventListener", {text("sampleData")->toAtom(), listener->toAtom()});
    EXPECT_EQ(factory.microphoneLog.back(), "hold Headset");

    EXPECT_EQ(input->get_muted(), false);
    EXPECT_EQ(input->get_activityLevel(), 12);
    factory.recordDenied = true;
    EXPECT_EQ(input->get_muted(), true) << "muted while recording is denied";
    EXPECT_EQ(input->get_activityLevel(), -1);

    EXPECT_NE(get(input->toAtom(), "soundTransform"), get(input->toAtom(), "soundTransform")) << "a new transform at each read";
    factory.microphoneNames = {"Built-in"};
    call("skellan.media.scanHardware", {});
    EXPECT_EQ(input->get_muted(), false);
    EXPECT_EQ(input->get_activityLevel(), 0);
    EXPECT_EQ(input->get_gain(), 0);
    EXPECT_EQ(textOf(get(input->toAtom(), "codec")), "null");
    EXPECT_EQ(textOf(get(input->toAtom(), "name")), "null");
    input->setLoopBack(true);
    EXPECT_EQ(factory.microphoneLog.back(), "hold Headset") << "no link without a device";
    EXPECT_EQ(microphone(1), nullptr);
}

} // namespace
} // namespace api::testing
