// The stage's 3-D layer and the contexts it hands out over the device core: the request and its
// answer on a later poll, the checks made before the device hears anything, the typed state the
// natives leave in the device, counted resources, disposal; then the stage's video planes: their
// list, placement checks and events.
#include "tests/api/natives/net/NetClassesFixture.h"
#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/stage3d/gl/MesaDevice.h"

#include "api/natives/display3d/Context3DObject.h"
#include "api/natives/display3d/Resource3DObject.h"
#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/media/CameraObject.h"
#include "api/natives/media/StageVideoObject.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/app/NativeVideoPlayback.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "stage3d/gl/Context3DDeviceGL.h"
#include "tests/platform/host/eagl/EaglAvailable.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/StageView.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include "gc/GCRoot.h"
#include "legacy/natives/CaptureDeviceList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The GL device on Mesa, settling on the profile the test names; the factory hears of its end.
class CountedDevice final : public stage3d::testing::MesaDevice {
public:
    CountedDevice(std::vector<std::string>& log, int32_t profile, int32_t settled) : MesaDevice(profile, false), log_(log), settled_(settled) {}
    ~CountedDevice() override { log_.push_back("released"); }
    bool initialize() override
    {
        if (!MesaDevice::initialize())
            return false;
        if (settled_ >= 0)
            setProfile(settled_);
        return true;
    }
    bool isContextLost() const override { return lost; }
    bool lost = false;

private:
    std::vector<std::string>& log_;
    int32_t settled_;
};

class DeviceFactory final : public PlatformFactory {
public:
    std::vector<std::string> log;
    bool hasDevice = true;
    bool retry = false;
    // The profile the device settles on; -1 keeps the requested one.
    int32_t settledProfile = -1;
    CountedDevice* last = nullptr;

    std::unique_ptr<stage3d::Context3DDevice> makeContext3DDevice(int32_t renderMode, int32_t profile, bool& retryLater, int32_t index) override
    {
        log.push_back("device " + std::to_string(renderMode) + " " + std::to_string(profile) + " " + std::to_string(index));
        retryLater = retry;
        if (!hasDevice || retry)
            return nullptr;
        auto device = std::make_unique<CountedDevice>(log, profile, settledProfile);
        last = device.get();
        return device;
    }
};

// A view with video planes that reports the colour spaces the test gives and counts layouts.
class PlanesView final : public player::StageView {
public:
    std::string orientation() override { return "default"; }
    void setOrientation(const std::string&) override {}
    void setAspectRatio(const std::string&) override {}
    std::string deviceOrientation() override { return "default"; }
    bool autoOrients() override { return false; }
    void setAutoOrients(bool) override {}
    const std::vector<std::string>* supportedOrientations() override { return nullptr; }
    bool isFullScreen() override { return false; }
    bool isFullScreenInteractive() override { return false; }
    bool setFullScreen(bool, bool) override { return false; }
    int32_t stageVideoPlaneCount() override { return planes; }
    void layOutStageVideos() override { ++layouts; }
    std::vector<int32_t> stageVideoColorSpaces(int32_t) override { return colorSpaces; }
    // The last picture, rows top first.
    void showStageVideoPicture(int32_t plane, const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override
    {
        ++pictures;
        picturePlane = plane;
        pictureWidth = width;
        picture.clear();
        for (int32_t y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(pixels + y * rowBytes);
            picture.insert(picture.end(), row, row + width);
        }
    }
    bool hasVideoRenderer() override { return renderer; }
    int32_t stageVideoUnavailableReason() override { return reason; }
    std::string stageVideoDriver() override { return "hardware"; }

    bool renderer = true;
    int32_t displayRenderMode() override { return mode; }

    int32_t reason = 1;
    int32_t mode = 1;
    int32_t planes = 2;
    int32_t layouts = 0;
    std::vector<int32_t> colorSpaces;
    int32_t pictures = 0;
    int32_t picturePlane = -1;
    int32_t pictureWidth = 0;
    std::vector<uint32_t> picture;
};

class Stage3DTest : public SystemNativesTest {
protected:
    uint8_t contentVersion = 23;
    // The services the core asks; a fixture may give its own before set-up.
    player::PlayerSystemServices* systemServices = &services;
    void SetUp() override { start(contentVersion); }
    void start(uint8_t version)
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
        setUpCore(vm::VMCore::kApiVersionCount - 1, systemServices);
        kept_ = std::make_unique<vm::HeldAtoms>(collector);
        enterMovieCode();
        const uint8_t header[8] = {'F', 'W', 'S', version, 0xff, 0, 0, 0};
        movie.pushData(header, 8, true);
        movie.setQS3(true);
        player->levels = &movie;
        player->adoptQvmCore(core);
        player->platformFactory = &factory;
        stage = static_cast<StageObject*>(core->stage());
        ASSERT_NE(stage, nullptr);
        stage->bindNode(player->movieContent().mainList().root());
    }
    void TearDown() override
    {
        kept_.reset();
        if (!stage)
            return;
        stage->unbindNode();
        leaveMovieCode();
        player->view = nullptr;
        player->platformFactory = nullptr;
        player->adoptQvmCore(nullptr);
        player->levels = nullptr;
        core = nullptr;
        SystemNativesTest::TearDown();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments = {})
    {
        return invokeWith(object, method, std::vector<vm::Atom>(arguments));
    }
    vm::Atom invokeWith(vm::Atom object, const char* method, const std::vector<vm::Atom>& arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Held where a reap looks: finding the method allocates, and fresh arguments counted by
        // nothing would otherwise be freed before the call.
        gc::GCRoot held(collector, gc::GCRoot::kStackMemory, argv.data(), argv.size() * sizeof(vm::Atom));
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    void listen(vm::Atom target, const char* type, std::function<void(vm::Atom event)> heard)
    {
        vm::VMObject* listener = scriptFunction([heard](int32_t, vm::Atom* argv) { heard(argv[1]); });
        invoke(target, "addEventListener", {text(type)->toAtom(), listener->toAtom()});
    }
    // Numbers, strings, vectors and byte arrays made here live until the test ends: the case tables
    // keep them in vectors the collector does not scan.
    vm::Atom kept(vm::Atom value)
    {
        kept_->push_back(value);
        return value;
    }
    vm::Atom number(double value) { return kept(core->doubleToAtom(value)); }
    vm::Atom string(const char* value) { return value ? kept(text(value)->toAtom()) : vm::kNullStringAtom; }
    vm::Atom vector(int32_t elementClass, const std::vector<vm::Atom>& elements)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* out = vectors->newVectorOf(toplevel->getClass(elementClass), uint32_t(elements.size()));
        for (uint32_t i = 0; i < elements.size(); ++i)
            out->setUintProperty(i, elements[i]);
        return kept(out->toAtom());
    }
    vm::Atom bytes() { return kept(static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray()->toAtom()); }
    vm::Atom at(vm::Atom vector, uint32_t index) { return static_cast<vm::VMObject*>(vm::atomPointer(vector))->getUintProperty(index); }
    vm::Atom layer() { return at(get(stage->toAtom(), "stage3Ds"), 0); }
    Stage3DObject* layerObject() { return static_cast<Stage3DObject*>(vm::atomPointer(layer())); }

    // The layer's context after a granted request, the device's log emptied.
    vm::Atom context()
    {
        listen(layer(), "context3DCreate", [](vm::Atom) {});
        invoke(layer(), "requestContext3D");
        layerObject()->pollContextRequest(true);
        factory.log.clear();
        return get(layer(), "context3D");
    }
    stage3d::DeviceRenderState& state() { return factory.last->state(); }

    DeviceFactory factory;
    StageObject* stage = nullptr;

private:
    std::unique_ptr<vm::HeldAtoms> kept_;
};

TEST_F(Stage3DTest, TheStagesLayerIsGrantedAContextOnALaterPollOrHearsWhyNot)
{
    const vm::Atom layers = get(stage->toAtom(), "stage3Ds");
    EXPECT_EQ(get(stage->toAtom(), "stage3Ds"), layers);
    EXPECT_EQ(textOf(get(layers, "length")), "1");
    const vm::Atom layer = this->layer();

    EXPECT_EQ(messageOf([&] { invoke(layer, "requestContext3D", {string("directx11")}); }),
              "Error #3688: You must add an event listener for the context3DCreate event before requesting a new Context3D.")
        << "the listener is checked before the arguments";
    std::vector<std::string> heard;
    listen(layer, "context3DCreate", [&](vm::Atom event) { heard.push_back(textOf(get(event, "type"))); });
    listen(layer, "error", [&](vm::Atom event) { heard.push_back(textOf(get(event, "errorID")) + " " + textOf(get(event, "text"))); });
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("directx11")}); }), "ArgumentError: Error #2008");

    invoke(layer, "requestContext3D", {string("auto"), string("baselineConstrained")});
    invoke(layer, "requestContext3D", {string("auto"), string("baselineConstrained")});
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("software")}); }), "ArgumentError: Error #3685");
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("auto"), string("baseline")}); }), "ArgumentError: Error #3685")
        << "another profile while one waits";
    EXPECT_EQ(get(layer, "context3D"), vm::kNullObjectAtom) << "a request is only recorded";

    // The platform asking to retry: nothing is dispatched and the request waits on.
    factory.retry = true;
    layerObject()->pollContextRequest(true);
    layerObject()->pollContextRequest(true);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(layerObject()->requestPending());
    EXPECT_EQ(layerObject()->retryCount(), 2);
    factory.retry = false;
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(layerObject()->retryCount(), 0);
    EXPECT_EQ(factory.log.back(), "device 0 0 0") << "render mode auto, profile baselineConstrained, layer 0";
    EXPECT_EQ(heard, (std::vector<std::string> {"context3DCreate"}));
    const vm::Atom context = get(layer, "context3D");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "OpenGL");
    EXPECT_EQ(textOf(get(context, "profile")), "baselineConstrained");

    // A new request lets go of the context; with no device the answer is an error event.
    factory.hasDevice = false;
    invoke(layer, "requestContext3D");
    EXPECT_EQ(factory.log.back(), "released");
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.back(), "3702 Context3D not available.");
    EXPECT_FALSE(layerObject()->requestPending());
    EXPECT_EQ(get(layer, "context3D"), vm::kNullObjectAtom);

    // A list request: the device gets the highest listed profile it can serve.
    factory.hasDevice = true;
    EXPECT_EQ(messageOf([&] { invoke(layer, "requestContext3DMatchingProfiles", {vm::kNullObjectAtom}); }),
              "Error #1508: The value specified for argument profiles is invalid.");
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("standard")})}); }),
              "ArgumentError: Error #2008")
        << "no profile this content may ask for";
    factory.settledProfile = 2;
    invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("baseline"), string("baselineExtended")})});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(factory.log.back(), "device 0 -1 0") << "a list request leaves the profile to the device";
    EXPECT_EQ(heard.back(), "context3DCreate");
    EXPECT_EQ(textOf(get(get(layer, "context3D"), "profile")), "baseline") << "baselineExtended needs content of version 30";
    factory.settledProfile = 0;
    invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("baseline")})});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.back(), "3702 Context3D not available.") << "a baselineConstrained device cannot serve baseline";
    factory.settledProfile = -1;
    invoke(layer, "requestContext3D", {string("opengl"), string("baseline")});
    layerObject()->pollContextRequest(false);
    EXPECT_EQ(factory.log.back(), "device 1 1 0") << "a view without hardware for the layer asks for software";

    const struct {
        double value;
        const char* error;
    } positions[] = {{8191, ""}, {-8192, ""}, {8192, "ArgumentError: Error #2006"}, {NAN, "ArgumentError: Error #2006"}};
    for (const auto& position : positions)
        EXPECT_EQ(errorOf([&] { set(layer, "x", number(position.value)); }), position.error) << position.value;
    EXPECT_EQ(textOf(get(layer, "x")), "-8192");
}

// The content version is fixed when the movie starts, so each version is a fixture of its own.
class Stage3DVersionTest : public Stage3DTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    void SetUp() override { start(GetParam()); }
};

TEST_P(Stage3DVersionTest, ProfilesFollowTheRootContentVersion)
{
    const uint8_t version = GetParam();
    listen(layer(), "context3DCreate", [](vm::Atom) {});
    EXPECT_EQ(errorOf([&] { invoke(layer(), "requestContext3D", {string("auto"), string("standard")}); }),
              version >= 38 ? "" : "ArgumentError: Error #2008");
    if (version >= 38) {
        layerObject()->pollContextRequest(true);
        EXPECT_EQ(textOf(get(get(layer(), "context3D"), "profile")), "standard");
    }
    factory.settledProfile = 5;
    invoke(layer(), "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("standardExtended"), string("baseline")})});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(textOf(get(get(layer(), "context3D"), "profile")), version >= 44 ? "standardExtended" : "baseline") << int(version);
}

TEST_P(Stage3DVersionTest, TheBackBufferIsCheckedAfterTheDeviceWasConfigured)
{
    const uint8_t version = GetParam();
    const vm::Atom context = this->context();
    invoke(context, "configureBackBuffer", {number(320), number(240), number(12), vm::kFalseAtom});
    EXPECT_EQ(state().backBuffer, (stage3d::TargetDescription {320, 240, false, 8, 1.0f, 1.0f})) << "antiAlias clamped to 8";
    EXPECT_EQ(textOf(get(context, "backBufferWidth")), "320");
    EXPECT_EQ(errorOf([&] { invoke(context, "configureBackBuffer", {number(31), number(31), number(0), vm::kFalseAtom}); }),
              version >= 30 ? "Error: Error #3780" : "Error: Error #3669");
    EXPECT_EQ(textOf(get(context, "backBufferWidth")), "0");
    set(context, "maxBackBufferWidth", number(10));
    EXPECT_EQ(textOf(get(context, "maxBackBufferWidth")), "32");
    if (version >= 30) {
        const int32_t limit = factory.last->maxBackBufferSize();
        EXPECT_EQ(messageOf([&] { invoke(context, "configureBackBuffer", {number(32), number(limit + 1), number(0), vm::kFalseAtom}); }),
                  "Error #3781: Requested height of backbuffer is not in allowed range 32 to " + std::to_string(limit) + ".");
    }
}

class Stage3DStandardTest : public Stage3DTest {
protected:
    void SetUp() override { start(38); }
};

TEST_F(Stage3DStandardTest, DriverInfoShowsTheProfileInAGpuView)
{
    PlanesView view;
    player->view = &view;
    listen(layer(), "context3DCreate", [](vm::Atom) {});
    const struct {
        int32_t mode;
        const char* text;
    } modes[] = {{2, "OpenGL (Standard)"}, {3, "OpenGL (Standard)"}, {1, "OpenGL (Embedded)"}, {7, "OpenGL"}};
    for (const auto& mode : modes) {
        view.mode = mode.mode;
        invoke(layer(), "requestContext3D", {string("auto"), string("standard")});
        layerObject()->pollContextRequest(true);
        EXPECT_EQ(textOf(get(get(layer(), "context3D"), "driverInfo")), mode.text) << mode.mode;
    }
}

INSTANTIATE_TEST_SUITE_P(ContentVersions, Stage3DVersionTest, ::testing::Values(uint8_t(29), uint8_t(30), uint8_t(37), uint8_t(38), uint8_t(44)));

TEST_F(Stage3DTest, TheContextChecksItsArgumentsBeforeTheDeviceHearsThem)
{
    const vm::Atom context = this->context();
    using args = std::vector<vm::Atom>;
    const struct {
        const char* method;
        // Made at the call: strings made ahead, held only in the table, may be collected first.
        std::function<std::vector<vm::Atom>()> arguments;
        const char* error;
    } calls[] = {
        {"setBlendFactors", [&] { return args({string("one"), string("bogus")}); }, "ArgumentError: Error #2008"},
        {"setCulling", [&] { return args({vm::kNullStringAtom}); }, "TypeError: Error #2007"},
        {"setFillMode", [&] { return args({string("points")}); }, "ArgumentError: Error #2008"},
        {"drawTriangles", [&] { return args({vm::kNullObjectAtom}); }, "TypeError: Error #2007"},
        {"createIndexBuffer", [&] { return args({number(983040)}); }, "ArgumentError: Error #3670"},
        {"createIndexBuffer", [&] { return args({number(983039)}); }, ""},
        {"createIndexBuffer", [&] { return args({number(0)}); }, "ArgumentError: Error #3671"},
        {"createIndexBuffer", [&] { return args({number(-1)}); }, "Error: Error #2004"},
        {"createVertexBuffer", [&] { return args({number(65536), number(4)}); }, "ArgumentError: Error #3670"},
        {"createVertexBuffer", [&] { return args({number(65535), number(64), string("dynamicDraw")}); }, ""},
        {"createTexture", [&] { return args({number(0), number(8), string("bgra"), vm::kFalseAtom}); }, "ArgumentError: Error #3681"},
        {"createTexture", [&] { return args({number(6), number(8), string("bgra"), vm::kFalseAtom}); }, "ArgumentError: Error #3682"},
        {"createTexture", [&] { return args({number(4096), number(4096), string("bgra"), vm::kFalseAtom}); }, "ArgumentError: Error #3683"},
        {"createTexture", [&] { return args({number(8), number(8), string("bgra"), vm::kFalseAtom, number(4)}); }, "ArgumentError: Error #3711"},
        {"createTexture", [&] { return args({number(8), number(8), string("bgra"), vm::kTrueAtom, number(3)}); }, ""},
        {"createTexture", [&] { return args({number(8), number(8), string("jpeg"), vm::kFalseAtom}); }, "ArgumentError: Error #2008"},
        {"createTexture", [&] { return args({number(8), number(8), string("rgbaFloat"), vm::kFalseAtom}); }, "ArgumentError: Error #3759"},
        {"createCubeTexture", [&] { return args({number(2048), string("bgra"), vm::kFalseAtom}); }, "ArgumentError: Error #3705"},
    };
    for (const auto& call : calls)
        EXPECT_EQ(errorOf([&] { invokeWith(context, call.method, call.arguments()); }), call.error) << call.method;
    EXPECT_EQ(messageOf([&] {
                  invoke(context, "createTexture", {number(4096), number(8), string("bgra"), vm::kFalseAtom});
              }),
              "Error #3683: Texture too big (max is 2048x2048).");
    // The setters leave typed state in the device.
    invoke(context, "clear", {number(0), number(0), number(0), number(1), number(2), number(300)});
    EXPECT_EQ(state().clearDepth, 1.0f);
    EXPECT_EQ(state().clearStencil, 255);
    invoke(context, "setBlendFactors", {string("sourceAlpha"), string("oneMinusSourceAlpha")});
    EXPECT_EQ(state().blendSource * 10 + state().blendDestination, 34);
    invoke(context, "setStencilActions", {string("front"), string("equal"), string("set"), string("invert"), string("zero")});
    EXPECT_EQ(state().frontFace, (stage3d::StencilFaceActions {4, 4, 1, 7}));
    EXPECT_EQ(state().backFace, stage3d::StencilFaceActions {});
    invoke(context, "setSamplerStateAt", {number(1), string("repeat"), string("linear"), string("miplinear")});
    EXPECT_EQ(stage3d::sampler::wrap(state().samplers[1]) * 100 + stage3d::sampler::filter(state().samplers[1]) * 10 +
                  stage3d::sampler::mipmap(state().samplers[1]),
              112);
    EXPECT_EQ(errorOf([&] { invoke(context, "setSamplerStateAt", {number(16), string("repeat"), string("linear"), string("mipnone")}); }),
              "RangeError: Error #2006");

    // Registers: four values each; a count beyond the data is RangeError 3669.
    std::vector<vm::Atom> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(number(i + 0.5));
    const vm::Atom values = vector(vm::kClassNumber, ten);
    invoke(context, "setProgramConstantsFromVector", {string("vertex"), number(3), values});
    EXPECT_EQ(state().vertexConstants[4][3], 7.5f) << "-1 registers means all the data holds: 2";
    EXPECT_EQ(state().vertexConstants[5][0], 0.0f);
    EXPECT_EQ(errorOf([&] { invoke(context, "setProgramConstantsFromVector", {string("vertex"), number(0), values, number(3)}); }),
              "RangeError: Error #3669");
    const vm::Atom data = bytes();
    invoke(data, "writeFloat", {number(1)});
    EXPECT_EQ(errorOf([&] {
                  set(data, "position", number(0));
                  invoke(context, "setProgramConstantsFromByteArray", {string("fragment"), number(0), number(0), data, number(4)});
              }),
              "RangeError: Error #3669")
        << "an offset at the end, even for no registers";

    // A bad usage name is refused before the budget is charged (a fresh device: the collector may
    // take the buffers made above at any time).
    const vm::Atom fresh = this->context();
    const stage3d::Context3DDevice& clean = *factory.last;
    EXPECT_EQ(errorOf([&] { invoke(fresh, "createIndexBuffer", {number(3), string("streamDraw")}); }), "ArgumentError: Error #2008");
    EXPECT_EQ(clean.chargedMemory(stage3d::kIndexBufferKind), 0u);
    EXPECT_EQ(clean.resourceCount(stage3d::kIndexBufferKind), 0);
    const vm::Atom held = invoke(fresh, "createIndexBuffer", {number(3)});
    EXPECT_EQ(clean.chargedMemory(stage3d::kIndexBufferKind), 6u);
    invoke(held, "dispose");
    EXPECT_EQ(clean.chargedMemory(stage3d::kIndexBufferKind), 0u) << "dispose gives the charge back";
}

TEST_F(Stage3DTest, TexturesAreSortedByClassForSamplersAndRenderTargets)
{
    const vm::Atom context = this->context();
    const vm::Atom texture = invoke(context, "createTexture", {number(4), number(4), string("bgra"), vm::kTrueAtom});
    const vm::Atom cube = invoke(context, "createCubeTexture", {number(4), string("bgra"), vm::kTrueAtom});
    const vm::Atom rectangle = invoke(context, "createRectangleTexture", {number(5), number(3), string("bgra"), vm::kTrueAtom});
    const struct {
        vm::Atom texture;
        int32_t kind;
    } bound[] = {{texture, stage3d::kTextureKind}, {cube, stage3d::kCubeTextureKind}, {rectangle, stage3d::kRectangleTextureKind}};
    for (const auto& entry : bound) {
        invoke(context, "setTextureAt", {number(0), entry.texture});
        ASSERT_NE(state().samplerTextures[0], nullptr);
        EXPECT_EQ(state().samplerTextures[0]->kind(), entry.kind);
    }
    invoke(context, "setTextureAt", {number(0), vm::kNullObjectAtom});
    EXPECT_EQ(state().samplerTextures[0], nullptr);

    const vm::Atom video = invoke(context, "createVideoTexture");
    EXPECT_EQ(messageOf([&] { invoke(context, "setRenderToTexture", {video}); }),
              "texture argument not derived from TextureBase (can be Texture, CubeTexture, or if supported, RectangleTexture)");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(textOf(get(lastThrown, "errorID")), "0");
    invoke(context, "setRenderToTexture", {cube, vm::kTrueAtom, number(2), number(5)});
    const stage3d::RenderToTextureSlot& slot = state().renderToTexture[0];
    ASSERT_NE(slot.texture, nullptr);
    EXPECT_EQ(slot.texture->kind(), stage3d::kCubeTextureKind);
    EXPECT_EQ(slot.surfaceSelector, 5);
    EXPECT_EQ(slot.target, (stage3d::TargetDescription {4, 4, true, 0, 1.0f, 1.0f})) << "antiAlias needs content of version 36";
    invoke(context, "setRenderToBackBuffer");
    EXPECT_EQ(state().renderToTexture[0].texture, nullptr);
    const struct {
        vm::Atom target;
        int32_t surface, output;
        const char* error;
    } targets[] = {{cube, 6, 0, "ArgumentError: Error #3772"},
                   {texture, 1, 0, "ArgumentError: Error #3771"},
                   {rectangle, 1, 0, "ArgumentError: Error #3773"},
                   {texture, 0, 4, "ArgumentError: Error #3770"},
                   {texture, 0, 1, "ArgumentError: Error #3724"}};
    for (const auto& target : targets)
        EXPECT_EQ(errorOf([&] {
                      invoke(context, "setRenderToTexture", {target.target, vm::kFalseAtom, number(0), number(target.surface), number(target.output)});
                  }),
                  target.error);
}

TEST_F(Stage3DTest, ADisposedContextRefusesCreatorsAndDrawsOnlyWhenChecking)
{
    const vm::Atom context = this->context();
    const vm::Atom program = invoke(context, "createProgram");
    const vm::Atom buffer = invoke(context, "createIndexBuffer", {number(3)});
    const vm::Atom kept = invoke(context, "createIndexBuffer", {number(6)});
    EXPECT_NE(messageOf([&] { invoke(program, "upload", {vm::kNullObjectAtom, bytes()}); }).find("source_vertex"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(program, "upload", {bytes(), vm::kNullObjectAtom}); }).find("source_fragment"), std::string::npos);
    invoke(context, "setProgram", {program});
    EXPECT_NE(state().program, nullptr);
    invoke(buffer, "dispose");
    EXPECT_EQ(factory.last->resourceCount(stage3d::kIndexBufferKind), 1) << "the disposed buffer gave back its charge";
    EXPECT_EQ(errorOf([&] { invoke(buffer, "uploadFromVector", {vector(vm::kClassUint, {number(0)}), number(0), number(1)}); }), "")
        << "a disposed buffer drops the upload";

    invoke(context, "dispose", {vm::kFalseAtom});
    EXPECT_EQ(factory.log.back(), "released");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    EXPECT_EQ(get(layer(), "context3D"), vm::kNullObjectAtom);
    EXPECT_FALSE(layerObject()->requestPending()) << "no recreation was asked for";
    for (const char* creator : {"createProgram", "createVideoTexture"})
        EXPECT_EQ(messageOf([&] { invoke(context, creator); }), "Error #3694: The object was disposed by an earlier call of dispose() on it.");
    EXPECT_EQ(errorOf([&] { invoke(kept, "uploadFromVector", {vector(vm::kClassUint, {number(0)}), number(0), number(1)}); }),
              "Error: Error #3694")
        << "the device that went detached its resources";
    EXPECT_EQ(errorOf([&] { invoke(program, "upload", {bytes(), bytes()}); }), "Error: Error #3694");
    invoke(program, "dispose");
    EXPECT_EQ(errorOf([&] { invoke(program, "upload", {vm::kNullObjectAtom, bytes()}); }), "") << "a disposed program drops the upload";
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "") << "silent without error checking";
    EXPECT_EQ(errorOf([&] { invoke(context, "drawTriangles", {kept}); }), "");
    EXPECT_EQ(errorOf([&] { invoke(context, "setCulling", {string("back")}); }), "") << "state setters keep working on the stand-in";
    set(context, "enableErrorChecking", vm::kTrueAtom);
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "Error: Error #3694");
    EXPECT_EQ(errorOf([&] { invoke(context, "drawTriangles", {kept}); }), "Error: Error #3694");
    EXPECT_EQ(textOf(get(context, "backBufferWidth")), "0");

    // Disposed for recreation, the layer asks again with the same request on a later frame.
    std::vector<std::string> heard;
    const vm::Atom second = this->context();
    ASSERT_NE(second, context);
    listen(layer(), "context3DCreate", [&](vm::Atom event) { heard.push_back(textOf(get(event, "type"))); });
    invoke(second, "dispose");
    EXPECT_TRUE(heard.empty()) << "nothing before the next frame";
    EXPECT_TRUE(layerObject()->requestPending());
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard, (std::vector<std::string> {"context3DCreate"}));
    EXPECT_NE(get(layer(), "context3D"), vm::kNullObjectAtom);
}

TEST_F(Stage3DTest, PresentNeedsAClearOnlyWithErrorChecking)
{
    const vm::Atom context = this->context();
    invoke(context, "configureBackBuffer", {number(64), number(64), number(0), vm::kFalseAtom});
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "");
    set(context, "enableErrorChecking", vm::kTrueAtom);
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "Error: Error #3692");
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_TRUE(factory.last->presented());
    EXPECT_TRUE(layerObject()->isRendering());
    EXPECT_EQ(layerObject()->layerRect()[2], 64);

    // A device lost at present is disposed, and the layer asks for a new one.
    factory.last->lost = true;
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    EXPECT_TRUE(layerObject()->requestPending());
    EXPECT_EQ(layerObject()->layerRect()[2], 0) << "the layer is empty again";
}

// The natives over the GL device on Mesa: a frame drawn by script reads back through drawToBitmapData.
class GLDeviceFactory final : public PlatformFactory {
public:
    class Platform final : public stage3d::gl::Stage3DPlatform {
    public:
        explicit Platform(platform::eagl::Context* context) : context_(context) {}
        bool makeCurrent(bool) override { return platform::eagl::Context::setCurrent(context_); }
        bool mayUseGPU(bool) override { return !background; }
        bool isContextLost() const override { return lost; }
        bool background = false;
        bool lost = false;

    private:
        platform::eagl::Context* context_;
    };

    GLDeviceFactory() : context(platform::eagl::Context::create(platform::eagl::kOpenGLES2)), platform(context.get()) {}
    ~GLDeviceFactory() override { platform::eagl::Context::setCurrent(nullptr); }
    std::unique_ptr<stage3d::Context3DDevice> makeContext3DDevice(int32_t, int32_t profile, bool& retry, int32_t) override
    {
        retry = false;
        return context ? std::make_unique<stage3d::gl::Context3DDeviceGL>(platform, profile) : nullptr;
    }

    std::unique_ptr<platform::eagl::Context> context;
    Platform platform;
};

class Stage3DOnGLTest : public Stage3DTest {
protected:
    void SetUp() override
    {
        if (!platform::testing::eaglAvailable())
            GTEST_SKIP() << "EGL cannot initialise: " << platform::eagl::Context::lastError();
        Stage3DTest::SetUp();
        player->platformFactory = &gl;
    }
    void TearDown() override
    {
        if (stage)
            Stage3DTest::TearDown();
    }
    // Byte code in a little-endian array, as programs must come.
    vm::Atom code(const std::vector<uint8_t>& bytes, int32_t endian = vm::DataIOBase::kLittleEndian)
    {
        const vm::Atom array = this->bytes();
        vm::ByteArray& data = static_cast<vm::ByteArrayObject*>(vm::atomPointer(array))->bytes();
        data.write(bytes.data(), uint32_t(bytes.size()));
        data.endian = endian;
        return array;
    }
    vm::Atom numbers(std::initializer_list<double> values, int32_t elementClass = vm::kClassNumber)
    {
        std::vector<vm::Atom> atoms;
        for (double value : values)
            atoms.push_back(number(value));
        return vector(elementClass, atoms);
    }
    std::string pixel(vm::Atom bitmap, int x, int y)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", uint32_t(std::stoul(textOf(invoke(bitmap, "getPixel32", {number(x), number(y)})))));
        return text;
    }

    // The texels of the four quadrants of a 64 x 64 read-back, left to right, top to bottom.
    std::vector<std::string> quadrants(vm::Atom bitmap)
    {
        return {pixel(bitmap, 8, 8), pixel(bitmap, 56, 8), pixel(bitmap, 8, 56), pixel(bitmap, 56, 56)};
    }
    // The texture on a quad over the whole 64 x 64 back buffer, cleared in `clearColour` first,
    // read back. `sampler` gives the options the texture's format needs.
    vm::Atom drawQuad(vm::Atom context, vm::Atom texture, const std::string& sampler = "", std::initializer_list<vm::Atom> clearColour = {})
    {
        const vm::Atom program = invoke(context, "createProgram");
        invoke(program, "upload",
               {code(stage3d::shader::testing::vertex("mov op, va0\nmov v0, va1")), code(stage3d::shader::testing::fragment("tex oc, v0, fs0" + sampler))});
        // x, y, u, v: (u 0, v 0) is the image's top-left texel.
        const vm::Atom vertices = invoke(context, "createVertexBuffer", {number(4), number(4)});
        invoke(vertices, "uploadFromVector", {numbers({-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1}), number(0), number(4)});
        const vm::Atom indices = invoke(context, "createIndexBuffer", {number(6)});
        invoke(indices, "uploadFromVector", {numbers({0, 1, 2, 1, 3, 2}, vm::kClassUint), number(0), number(6)});
        invoke(context, "setVertexBufferAt", {number(0), vertices, number(0), string("float2")});
        invoke(context, "setVertexBufferAt", {number(1), vertices, number(2), string("float2")});
        invoke(context, "setTextureAt", {number(0), texture});
        invoke(context, "setProgram", {program});
        invoke(context, "clear", clearColour);
        invoke(context, "drawTriangles", {indices});
        const vm::Atom bitmap = construct(Block::ClassId::BitmapData, {number(64), number(64), vm::kTrueAtom, number(0)});
        invoke(context, "drawToBitmapData", {bitmap});
        return bitmap;
    }
    vm::Atom grantedContext()
    {
        listen(layer(), "context3DCreate", [](vm::Atom) {});
        invoke(layer(), "requestContext3D");
        layerObject()->pollContextRequest(true);
        const vm::Atom context = get(layer(), "context3D");
        if (context != vm::kNullObjectAtom) {
            set(context, "enableErrorChecking", vm::kTrueAtom);
            invoke(context, "configureBackBuffer", {number(64), number(64), number(0), vm::kFalseAtom});
        }
        return context;
    }
    stage3d::Context3DDevice& deviceOf(vm::Atom context)
    {
        return *static_cast<Context3DObject*>(vm::atomPointer(context))->device();
    }
    vm::Atom zeros(size_t count)
    {
        return code(std::vector<uint8_t>(count, 0));
    }

    GLDeviceFactory gl;
};

// The natives on each GL version. Mesa gives ES 3.2 to every context: the ES 2 paths run on it by
// a faked version string, as the device's own tests do.
// With `fragmentsFail` set the driver refuses to compile fragment shaders.
class Stage3DOnGLESTest : public Stage3DOnGLTest, public ::testing::WithParamInterface<int> {
protected:
    static bool& fragmentsFail()
    {
        static bool fail = false;
        return fail;
    }
    void SetUp() override
    {
        fragmentsFail() = false;
        table = platform::eagl::mesaGLFunctions();
        if (GetParam() == 2)
            table.GetString = [](GLenum name) {
                return name == GL_VERSION ? reinterpret_cast<const GLubyte*>("OpenGL ES 2.0 Mesa")
                                          : platform::eagl::mesaGLFunctions().GetString(name);
            };
        table.CompileShader = [](GLuint shader) {
            const auto& mesa = platform::eagl::mesaGLFunctions();
            GLint type = 0;
            mesa.GetShaderiv(shader, GL_SHADER_TYPE, &type);
            if (fragmentsFail() && type == GL_FRAGMENT_SHADER) {
                const char* broken = "void main() { gl_FragColor = undeclared; }";
                mesa.ShaderSource(shader, 1, &broken, nullptr);
            }
            mesa.CompileShader(shader);
        };
        platform::eagl::useGLFunctions(&table);
        Stage3DOnGLTest::SetUp();
    }
    void TearDown() override
    {
        Stage3DOnGLTest::TearDown();
        platform::eagl::useGLFunctions(nullptr);
    }
    // A granted context on the version of the test, with error checking and a 64 x 64 back buffer.
    vm::Atom versionedContext(bool depthAndStencil = false)
    {
        const vm::Atom context = grantedContext();
        if (context == vm::kNullObjectAtom)
            return context;
        invoke(context, "configureBackBuffer", {number(64), number(64), number(0), depthAndStencil ? vm::kTrueAtom : vm::kFalseAtom});
        EXPECT_EQ(static_cast<stage3d::gl::Context3DDeviceGL&>(deviceOf(context)).capabilities().esVersion, GetParam());
        return context;
    }
    vm::Atom program(vm::Atom context, const char* vertexText, const char* fragmentText)
    {
        const vm::Atom made = invoke(context, "createProgram");
        invoke(made, "upload", {code(stage3d::shader::testing::vertex(vertexText)), code(stage3d::shader::testing::fragment(fragmentText))});
        return made;
    }
    vm::Atom readBack(vm::Atom context)
    {
        const vm::Atom bitmap = construct(Block::ClassId::BitmapData, {number(64), number(64), vm::kTrueAtom, number(0)});
        invoke(context, "drawToBitmapData", {bitmap});
        return bitmap;
    }
    // The corners of the back buffer's lower-left half.
    vm::Atom lowerLeftVertices(vm::Atom context)
    {
        const vm::Atom vertices = invoke(context, "createVertexBuffer", {number(3), number(2)});
        invoke(vertices, "uploadFromVector", {numbers({-1, -1, 1, -1, -1, 1}), number(0), number(3)});
        return vertices;
    }
    // The triangle drawn by the program, fc0 red, over a blue clear; read back.
    vm::Atom drawRed(vm::Atom context, vm::Atom program, vm::Atom vertices, vm::Atom indices)
    {
        invoke(context, "setVertexBufferAt", {number(0), vertices, number(0), string("float2")});
        invoke(context, "setProgram", {program});
        invoke(context, "clear", {number(0), number(0), number(1), number(1)});
        invoke(context, "setProgramConstantsFromVector", {string("fragment"), number(0), numbers({1, 0, 0, 1})});
        invoke(context, "drawTriangles", {indices});
        return readBack(context);
    }
    vm::Atom firstTriangle(vm::Atom context)
    {
        const vm::Atom indices = invoke(context, "createIndexBuffer", {number(3)});
        invoke(indices, "uploadFromVector", {numbers({0, 1, 2}, vm::kClassUint), number(0), number(3)});
        return indices;
    }

    platform::eagl::GLFunctions table;
};

TEST_P(Stage3DOnGLESTest, AFlatTriangleDrawnByScriptReadsBack)
{
    const vm::Atom context = versionedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    EXPECT_EQ(textOf(get(context, "driverInfo")), "OpenGL");
    const vm::Atom program = this->program(context, "mov op, va0", "mov oc, fc0");
    const vm::Atom indices = invoke(context, "createIndexBuffer", {number(3)});
    EXPECT_EQ(errorOf([&] { invoke(indices, "uploadFromVector", {numbers({0, 1, 70000}, vm::kClassUint), number(0), number(3)}); }),
              "RangeError: Error #3669")
        << "70000 would draw vertex 4464";
    EXPECT_EQ(errorOf([&] { invoke(indices, "uploadFromVector", {numbers({}, vm::kClassUint), number(3), number(0)}); }), "")
        << "no data at the end";
    EXPECT_EQ(errorOf([&] { invoke(indices, "uploadFromVector", {numbers({0}, vm::kClassUint), number(3), number(1)}); }),
              "RangeError: Error #3669");
    invoke(indices, "uploadFromVector", {numbers({0, 1, 2}, vm::kClassUint), number(0), number(3)});

    const vm::Atom bitmap = drawRed(context, program, lowerLeftVertices(context), indices);
    EXPECT_EQ(pixel(bitmap, 4, 59), "FFFF0000") << "inside, near the bottom-left corner";
    EXPECT_EQ(pixel(bitmap, 59, 4), "FF0000FF") << "the clear colour outside";
    invoke(context, "present");
}

// A fragment program the driver cannot compile fails the upload with 3614; the program uploaded
// before stays in force and still draws.
TEST_P(Stage3DOnGLESTest, AFailedCompileKeepsThePreviousProgramDrawing)
{
    const vm::Atom context = versionedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom program = this->program(context, "mov op, va0", "mov oc, fc0");
    fragmentsFail() = true;
    EXPECT_EQ(errorOf([&] { this->program(context, "mov op, va0", "mov oc, fc0"); }), "Error: Error #3614") << "a fresh program";
    const auto upload = [&] {
        invoke(program, "upload", {code(stage3d::shader::testing::vertex("mov op, va0")), code(stage3d::shader::testing::fragment("mov oc, fc1"))});
    };
    EXPECT_EQ(messageOf(upload), "Error #3614: The native shader compilation failed.enGL specific: ");
    fragmentsFail() = false;
    EXPECT_EQ(pixel(drawRed(context, program, lowerLeftVertices(context), firstTriangle(context)), 4, 59), "FFFF0000")
        << "fc0, as the first upload reads";
}

// Nearest sampling of a two-level bgra texture made from a BitmapData.
TEST_P(Stage3DOnGLESTest, ABitmapTextureOnAQuadReadsBackItsTexels)
{
    const vm::Atom context = versionedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom source = construct(Block::ClassId::BitmapData, {number(2), number(2), vm::kFalseAtom, number(0)});
    const double texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i)
        invoke(source, "setPixel32", {number(i % 2), number(i / 2), number(texels[i])});
    const vm::Atom texture = invoke(context, "createTexture", {number(2), number(2), string("bgra"), vm::kFalseAtom});
    EXPECT_EQ(errorOf([&] { invoke(texture, "uploadFromBitmapData", {source, number(3)}); }), "ArgumentError: Error #3674") << "past the last level";
    invoke(texture, "uploadFromBitmapData", {source, number(0)});
    invoke(texture, "uploadFromBitmapData", {source, number(1)});

    const vm::Atom bitmap = drawQuad(context, texture, " <filter=0>");
    EXPECT_EQ(quadrants(bitmap), (std::vector<std::string> {"FFFF0000", "FF00FF00", "FF0000FF", "FFFFFFFF"}));
}

// A 64 x 64 texture drawn into by script and then sampled over the back buffer shows its image
// upright.
TEST_P(Stage3DOnGLESTest, ATextureDrawnIntoIsSampledUpright)
{
    const vm::Atom context = versionedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom target = invoke(context, "createTexture", {number(64), number(64), string("bgra"), vm::kTrueAtom});
    const vm::Atom flat = program(context, "mov op, va0", "mov oc, fc0");
    invoke(context, "setRenderToTexture", {target});
    drawRed(context, flat, lowerLeftVertices(context), firstTriangle(context));

    invoke(context, "setRenderToBackBuffer");
    // The texture over the whole back buffer, its top-left texel at the top-left.
    const vm::Atom bitmap = drawQuad(context, target, "", {number(0), number(1), number(0), number(1)});
    EXPECT_EQ(pixel(bitmap, 4, 59), "FFFF0000") << "the bottom-left stays at the bottom left";
    EXPECT_EQ(pixel(bitmap, 59, 4), "FF0000FF") << "the texture's clear";
}

// With depth "less" a triangle drawn after a nearer one stays hidden where they overlap; "always"
// lets it through.
TEST_P(Stage3DOnGLESTest, DepthLessHidesAFartherTriangle)
{
    const vm::Atom context = versionedContext(true);
    ASSERT_NE(context, vm::kNullObjectAtom);
    invoke(context, "setProgram", {program(context, "mov op, va0", "mov oc, fc0")});
    // Two triangles over the whole back buffer: near (z 0.2), then far (z 0.8).
    const vm::Atom vertices = invoke(context, "createVertexBuffer", {number(6), number(3)});
    invoke(vertices, "uploadFromVector",
           {numbers({-1, -1, 0.2, 3, -1, 0.2, -1, 3, 0.2, -1, -1, 0.8, 3, -1, 0.8, -1, 3, 0.8}), number(0), number(6)});
    const vm::Atom indices = invoke(context, "createIndexBuffer", {number(6)});
    invoke(indices, "uploadFromVector", {numbers({0, 1, 2, 3, 4, 5}, vm::kClassUint), number(0), number(6)});
    invoke(context, "setVertexBufferAt", {number(0), vertices, number(0), string("float3")});
    invoke(context, "setDepthTest", {vm::kTrueAtom, string("less")});
    invoke(context, "clear", {number(0), number(0), number(1), number(1)});
    const auto drawFar = [&](const char* mode) {
        invoke(context, "setDepthTest", {vm::kTrueAtom, string(mode)});
        invoke(context, "setProgramConstantsFromVector", {string("fragment"), number(0), numbers({0, 1, 0, 1})});
        invoke(context, "drawTriangles", {indices, number(3), number(1)});
        return pixel(readBack(context), 32, 32);
    };
    invoke(context, "setProgramConstantsFromVector", {string("fragment"), number(0), numbers({1, 0, 0, 1})});
    invoke(context, "drawTriangles", {indices, number(0), number(1)});
    EXPECT_EQ(drawFar("less"), "FFFF0000") << "the nearer red triangle shows";
    EXPECT_EQ(drawFar("always"), "FF00FF00");
}

INSTANTIATE_TEST_SUITE_P(GLES, Stage3DOnGLESTest, ::testing::Values(2, 3), [](const auto& info) { return "ES" + std::to_string(info.param); });

// In the background the device may not use the GPU, and its driver info says so. A device lost at
// present is disposed; the layer's next frame brings context3DCreate again, with a new device.
TEST_F(Stage3DOnGLTest, ABackgroundDeviceFailsAndALostOneIsReplaced)
{
    int created = 0;
    listen(layer(), "context3DCreate", [&](vm::Atom) { ++created; });
    invoke(layer(), "requestContext3D");
    layerObject()->pollContextRequest(true);
    const vm::Atom context = get(layer(), "context3D");
    ASSERT_NE(context, vm::kNullObjectAtom);
    gl.platform.background = true;
    EXPECT_EQ(textOf(get(context, "driverInfo")), "OpenGL (Context Failed)");
    gl.platform.background = false;
    invoke(context, "configureBackBuffer", {number(64), number(64), number(0), vm::kFalseAtom});
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_FALSE(layerObject()->requestPending());

    gl.platform.lost = true;
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    gl.platform.lost = false;
    ASSERT_TRUE(layerObject()->requestPending());
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(created, 2);
    const vm::Atom replaced = get(layer(), "context3D");
    ASSERT_NE(replaced, vm::kNullObjectAtom);
    EXPECT_NE(replaced, context);
    EXPECT_EQ(textOf(get(replaced, "driverInfo")), "OpenGL");
}

// The baseline profiles refuse programs their native shader models could not run: 97 fragment
// instructions are over baselineConstrained's 96, within baseline's limits.
TEST_F(Stage3DOnGLTest, BaselineProfilesRefuseProgramsOverTheirNativeLimits)
{
    std::string body;
    for (int i = 0; i < 96; ++i)
        body += "mov ft0, v0\n";
    body += "mov oc, ft0";
    for (const auto& [profile, error] : {std::pair {"baselineConstrained", "Error #3715: Too many instructions used in native shader. Detected "
                                                                            "97 but can only support 96 for fragment program."},
                                         {"baseline", ""}}) {
        SCOPED_TRACE(profile);
        listen(layer(), "context3DCreate", [](vm::Atom) {});
        invoke(layer(), "requestContext3D", {string("auto"), string(profile)});
        layerObject()->pollContextRequest(true);
        const vm::Atom context = get(layer(), "context3D");
        ASSERT_NE(context, vm::kNullObjectAtom);
        const vm::Atom program = invoke(context, "createProgram");
        EXPECT_EQ(messageOf([&] {
                      invoke(program, "upload", {code(stage3d::shader::testing::vertex("mov op, va0\nmov v0, va0")),
                                                 code(stage3d::shader::testing::fragment(body))});
                  }),
                  error);
        invoke(context, "dispose", {vm::kFalseAtom});
    }
}

// The byte arrays are checked before the code: empty ones first, then their byte order.
TEST_F(Stage3DOnGLTest, ProgramArraysMustHoldLittleEndianCode)
{
    listen(layer(), "context3DCreate", [](vm::Atom) {});
    invoke(layer(), "requestContext3D");
    layerObject()->pollContextRequest(true);
    const vm::Atom context = get(layer(), "context3D");
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom program = invoke(context, "createProgram");
    const std::vector<uint8_t> vertexCode = stage3d::shader::testing::vertex("mov op, va0");
    const std::vector<uint8_t> fragmentCode = stage3d::shader::testing::fragment("mov oc, fc0");
    const std::vector<uint8_t> garbage(31, 0x55);
    const struct {
        vm::Atom vertex, fragment;
        const char* error;
    } uploads[] = {
        {code(vertexCode, vm::DataIOBase::kBigEndian), code(fragmentCode), "ArgumentError: Error #3612"},
        {code(garbage, vm::DataIOBase::kBigEndian), code(fragmentCode), "ArgumentError: Error #3612"},
        {code({}, vm::DataIOBase::kBigEndian), code(fragmentCode), "ArgumentError: Error #3615"},
        {code(vertexCode), code({}), "ArgumentError: Error #3615"},
        {code(vertexCode), code(fragmentCode), ""},
    };
    for (const auto& upload : uploads)
        EXPECT_EQ(errorOf([&] { invoke(program, "upload", {upload.vertex, upload.fragment}); }), upload.error);
    EXPECT_EQ(messageOf([&] { invoke(program, "upload", {code(vertexCode, vm::DataIOBase::kBigEndian), code(fragmentCode)}); }),
              "Error #3612: Programs must be in little endian format.");
}

// Byte uploads take a level's texels from the offset on, sized by the texture's kind: the 2-D level
// clamped to 1, the cube's edge, the whole rectangle. The checks come in their fixed order.
TEST_F(Stage3DOnGLTest, ByteUploadsAreCheckedByTextureKindAndDrawn)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom square = invoke(context, "createTexture", {number(256), number(256), string("bgra"), vm::kFalseAtom});
    const vm::Atom cube = invoke(context, "createCubeTexture", {number(64), string("bgra"), vm::kFalseAtom});
    const vm::Atom rectangle = invoke(context, "createRectangleTexture", {number(8), number(4), string("bgra"), vm::kFalseAtom});
    const vm::Atom packed = invoke(context, "createTexture", {number(4), number(4), string("bgrPacked565"), vm::kFalseAtom});
    const vm::Atom tiny = zeros(4);
    const struct {
        const char* what;
        std::function<void()> upload;
        const char* error;
    } cases[] = {
        {"level 9 of 256 x 256 is one past the last", [&] { invoke(square, "uploadFromByteArray", {tiny, number(0), number(9)}); },
         "ArgumentError: Error #3674"},
        {"level 8 is 1 x 1", [&] { invoke(square, "uploadFromByteArray", {tiny, number(0), number(8)}); }, ""},
        {"offset at the end", [&] { invoke(square, "uploadFromByteArray", {tiny, number(4), number(8)}); }, "RangeError: Error #3669"},
        {"level 7 needs 2 x 2 texels", [&] { invoke(square, "uploadFromByteArray", {zeros(15), number(0), number(7)}); },
         "RangeError: Error #3669"},
        {"565 takes 2 bytes a texel", [&] { invoke(packed, "uploadFromByteArray", {zeros(32), number(0), number(0)}); }, ""},
        {"side 6", [&] { invoke(cube, "uploadFromByteArray", {tiny, number(0), number(6), number(0)}); }, "ArgumentError: Error #3673"},
        {"the side before the level", [&] { invoke(cube, "uploadFromByteArray", {tiny, number(0), number(6), number(9)}); },
         "ArgumentError: Error #3673"},
        {"cube level 7 of 64", [&] { invoke(cube, "uploadFromByteArray", {tiny, number(0), number(5), number(7)}); },
         "ArgumentError: Error #3674"},
        {"a side of 64 x 64", [&] { invoke(cube, "uploadFromByteArray", {zeros(64 * 64 * 4), number(0), number(1), number(0)}); }, ""},
        {"a side one byte short", [&] { invoke(cube, "uploadFromByteArray", {zeros(64 * 64 * 4 - 1), number(0), number(1), number(0)}); },
         "RangeError: Error #3669"},
        {"the whole rectangle", [&] { invoke(rectangle, "uploadFromByteArray", {zeros(8 * 4 * 4), number(0)}); }, ""},
        {"the rectangle one byte short", [&] { invoke(rectangle, "uploadFromByteArray", {zeros(8 * 4 * 4), number(1)}); },
         "RangeError: Error #3669"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.upload), c.error) << c.what;

    // Older content: the level past the last is let through, and the device's refusal passes silently.
    deviceOf(context).strictMipLevels = false;
    deviceOf(context).strictTextureChecks = false;
    EXPECT_EQ(errorOf([&] { invoke(square, "uploadFromByteArray", {tiny, number(0), number(9)}); }), "");
    EXPECT_EQ(errorOf([&] { invoke(square, "uploadFromByteArray", {tiny, number(0), number(10)}); }), "ArgumentError: Error #3674");
    deviceOf(context).strictMipLevels = true;
    deviceOf(context).strictTextureChecks = true;

    // A 2 x 2 BGRA level from byte 3 on: red, green / blue, white.
    const vm::Atom texture = invoke(context, "createTexture", {number(2), number(2), string("bgra"), vm::kFalseAtom});
    invoke(texture, "uploadFromByteArray",
           {code({9, 9, 9, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}), number(3), number(0)});
    invoke(texture, "uploadFromByteArray", {zeros(4), number(0), number(1)});
    const vm::Atom bitmap = drawQuad(context, texture);
    EXPECT_EQ(quadrants(bitmap), (std::vector<std::string> {"FFFF0000", "FF00FF00", "FF0000FF", "FFFFFFFF"}));

    invoke(texture, "dispose");
    EXPECT_EQ(errorOf([&] { invoke(texture, "uploadFromByteArray", {tiny, number(0), number(9)}); }), "")
        << "a disposed texture drops the upload";
}

// A video texture samples the newest frame its source delivered, and nothing once the source is
// detached; its size stays that of the last frame. Its render state names the decoding and the
// colour space by their indices.
TEST_F(Stage3DOnGLTest, AVideoTextureSamplesItsNewestFrameWhileASourceIsAttached)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom video = invoke(context, "createVideoTexture");
    auto* object = static_cast<Texture3DObject*>(vm::atomPointer(video));
    auto* resource = static_cast<stage3d::VideoTextureResource*>(object->handle().live());
    ASSERT_NE(resource, nullptr);
    std::vector<std::string> heard;
    listen(video, "textureReady", [&](vm::Atom) { heard.push_back("textureReady"); });
    listen(video, "renderState", [&](vm::Atom event) { heard.push_back(textOf(get(event, "status")) + ", " + textOf(get(event, "colorSpace"))); });
    EXPECT_EQ(textOf(get(video, "videoWidth")), "0");
    object->dispatchTextureReady();
    EXPECT_TRUE(heard.empty()) << "no frame yet";

    // BGRA rows of 12 bytes, 8 of them pixels: red, green / blue, white.
    const uint8_t pitched[] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9, 255, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9};
    resource->deliverFrame(pitched, 2, 2, 12);
    object->dispatchTextureReady();
    EXPECT_EQ(heard, std::vector<std::string> {"textureReady"});
    EXPECT_EQ(textOf(get(video, "videoWidth")) + " x " + textOf(get(video, "videoHeight")), "2 x 2");
    const auto drawOnBlue = [&] { return drawQuad(context, video, "", {number(0), number(0), number(1), number(1)}); };
    vm::Atom bitmap = drawOnBlue();
    EXPECT_EQ(quadrants(bitmap), (std::vector<std::string> {"FFFF0000", "FF00FF00", "FF0000FF", "FFFFFFFF"}));

    std::vector<uint8_t> frame(4 * 4 * 4, 0);
    for (size_t i = 0; i < frame.size(); i += 4)
        frame[i + 1] = frame[i + 3] = 255;
    resource->deliverFrame(frame.data(), 4, 4, 16);
    bitmap = drawOnBlue();
    EXPECT_EQ(pixel(bitmap, 8, 8), "FF00FF00") << "the newer frame";

    invoke(video, "attachNetStream", {vm::kNullObjectAtom});
    bitmap = drawOnBlue();
    EXPECT_EQ(pixel(bitmap, 8, 8), "FF000000") << "detached, the sampler has no texture";
    EXPECT_EQ(textOf(get(video, "videoWidth")), "4") << "the last frame's width";

    heard.clear();
    object->dispatchRenderState(2, 17, nullptr);
    object->dispatchRenderState(1, 22, nullptr);
    object->dispatchRenderState(0, 5, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string> {"accelerated, BT.709 full range", "software, Unknown", "unavailable, Unknown"}));
}

// A video texture attached to a camera samples each frame the camera takes, upright, and says
// "textureReady" for it. Detached or disposed, it leaves the camera, which then stops for want of
// consumers.
// A new video texture hears on the next frame, once, that it has no frames yet; a disposed one
// hears nothing.
TEST_F(Stage3DOnGLTest, ANewVideoTextureHearsOnTheNextFrameThatItHasNoFrames)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    std::vector<std::string> heard;
    const auto hear = [&](vm::Atom video, const std::string& name) {
        listen(video, "renderState", [&heard, this, name](vm::Atom event) {
            heard.push_back(name + ": " + textOf(get(event, "status")) + ", " + textOf(get(event, "colorSpace")) + ", " +
                            textOf(get(event, "codecInfo")));
        });
    };
    const vm::Atom first = invoke(context, "createVideoTexture");
    const vm::Atom second = invoke(context, "createVideoTexture");
    hear(first, "first");
    hear(second, "second");
    invoke(second, "dispose");
    EXPECT_TRUE(heard.empty()) << "created in the call, heard on the frame";
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard, std::vector<std::string> {"first: unavailable, Unknown, null"});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.size(), 1u) << "once";
}

TEST_F(Stage3DOnGLTest, AVideoTextureAttachedToACameraSamplesItsFrames)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom video = invoke(context, "createVideoTexture");
    const vm::Atom cameraAtom = invoke(toplevel->playerClass(int32_t(Block::ClassId::Camera))->toAtom(), "getCamera", {string("0")});
    auto* camera = static_cast<CameraObject*>(vm::atomPointer(cameraAtom));
    ASSERT_NE(camera, nullptr);
    // The back camera's smallest mode, whose counter in the top left corner shows which way up
    // the frame is.
    camera->setMode(194, 144, 15, true);
    int ready = 0;
    listen(video, "textureReady", [&](vm::Atom) { ++ready; });
    invoke(video, "attachCamera", {cameraAtom});
    legacy::LegacyCamera& shared = *camera->camera();
    const auto tickUntil = [&](const std::function<bool()>& done) {
        for (int tick = 0; tick < 400 && !done(); ++tick) {
            player->captureDevices().tick();
            usleep(5000);
        }
    };
    tickUntil([&] { return ready >= 2; });
    ASSERT_GE(ready, 2) << "a frame is ready as each comes";
    EXPECT_TRUE(shared.started());
    const legacy::CameraCore::Frame& frame = shared.frame();
    ASSERT_EQ(frame.width, 194);
    ASSERT_EQ(frame.height, 144);
    EXPECT_EQ(textOf(get(video, "videoWidth")) + " x " + textOf(get(video, "videoHeight")), "194 x 144");

    // Sampled nearest over the 64 x 64 back buffer, each pixel is the texel under its centre, of
    // the frame taken last; the camera's buffer holds its rows from the last. The points keep
    // clear of texel edges.
    const vm::Atom bitmap = drawQuad(context, video, "", {number(0), number(0), number(1), number(1)});
    for (int y : {2, 31, 61}) {
        for (int x : {1, 20, 33, 40, 62}) {
            const size_t column = size_t((x + 0.5) * 194 / 64), row = size_t((y + 0.5) * 144 / 64);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%08X", frame.pixels[(143 - row) * 194 + column]);
            EXPECT_EQ(pixel(bitmap, x, y), expected) << x << ", " << y;
        }
    }

    invoke(video, "attachCamera", {vm::kNullObjectAtom});
    const int heard = ready;
    player->captureDevices().tick();
    EXPECT_FALSE(shared.started()) << "its only consumer gone, the camera stops";
    EXPECT_EQ(ready, heard);
    EXPECT_EQ(pixel(drawQuad(context, video), 8, 8), "FF000000") << "detached, the sampler has no texture";

    invoke(video, "attachCamera", {cameraAtom});
    tickUntil([&] { return ready > heard; });
    EXPECT_TRUE(shared.started());
    invoke(video, "dispose");
    player->captureDevices().tick();
    EXPECT_FALSE(shared.started()) << "a disposed texture consumes nothing";
    EXPECT_EQ(messageOf([&] { invoke(video, "attachCamera", {cameraAtom}); }), "Error #3694: The object was disposed by an earlier call of dispose() on it.");
}

// Video textures over streams of a connection without a server: the networking classes' services.
// The GL devices of the tests, and the platform's media player for stage videos and textures.
class NativeMediaFactory final : public PlatformFactory {
public:
    explicit NativeMediaFactory(PlatformFactory& devices) : devices_(devices) {}
    std::unique_ptr<stage3d::Context3DDevice> makeContext3DDevice(int32_t mode, int32_t profile, bool& retry, int32_t index) override
    {
        return devices_.makeContext3DDevice(mode, profile, retry, index);
    }
    std::unique_ptr<net::NativePlayback> makeStageVideoPlayback(StageVideoObject& video, net::NativePlaybackEvents& events) override
    {
        return platform::makeStageVideoPlayback(nullptr, video, events);
    }
    std::unique_ptr<net::NativePlayback> makeVideoTexturePlayback(Texture3DObject& texture, net::NativePlaybackEvents& events) override
    {
        return platform::makeVideoTexturePlayback(nullptr, texture, events);
    }

private:
    PlatformFactory& devices_;
};

class Stage3DStreamTest : public Stage3DOnGLTest {
protected:
    Stage3DStreamTest() { systemServices = &net; }
    void SetUp() override
    {
        Stage3DOnGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        player->platformFactory = &media;
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &net.permissions;
        // Media plays in real time: the fixture's manual clock waits until the test ends.
        manualClock_ = &platform::host::Clock::current();
        platform::host::Clock::setCurrent(nullptr);
    }
    // The transports end on the clock they started on, before the host goes with it.
    void TearDown() override
    {
        net.rtmp.shutdownAll();
        if (manualClock_)
            platform::host::Clock::setCurrent(manualClock_);
        Stage3DOnGLTest::TearDown();
    }

    // Runs the main loop and the streams until done, at most `seconds`.
    bool playUntil(const std::function<bool()>& done, double seconds = 20)
    {
        return platform::host::testing::runMainLoopUntil(
            [&] {
                net.rtmp.service();
                return done();
            },
            seconds);
    }

    NetServices net;
    NativeMediaFactory media {gl};
    platform::host::Clock* manualClock_ = nullptr;
};

// A folder of the test's own with ffmpeg's H.264 MPEG-4 file of still colour bars, 64 x 48, 3 s
// at 10 frames a second, index first, and ffmpeg's decode of its first frame as BGRA.
struct BarsMovie {
    std::string folder = std::filesystem::temp_directory_path() / ("native-" + std::to_string(::getpid()));
    std::vector<uint8_t> bgra;
    BarsMovie()
    {
        std::filesystem::create_directories(folder);
        const std::string encode = "ffmpeg -v error -f lavfi -i smptebars=size=64x48:rate=10 -t 3 -c:v libx264 -pix_fmt yuv420p "
                                   "-movflags +faststart '" + folder + "/bars.mp4' && ffmpeg -v error -i '" + folder +
                                   "/bars.mp4' -frames:v 1 -f rawvideo -pix_fmt bgra '" + folder + "/bars.bgra'";
        if (std::system(encode.c_str()) != 0)
            return;
        std::ifstream in(folder + "/bars.bgra", std::ios::binary);
        bgra.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~BarsMovie() { std::filesystem::remove_all(folder); }
};

// A net stream from a loopback web server feeds the video texture its pictures through the same
// conversion a Video shows them with: "renderState" tells how they are decoded, each presented
// picture brings "textureReady", videoWidth is the stream's, and a drawn quad samples ffmpeg's
// decode. The same stream again keeps the feed; null unbinds the texture, which then keeps the
// size it was last given.
TEST_F(Stage3DStreamTest, AVideoTextureAttachedToAStreamSamplesItsPictures)
{
    struct Folder {
        std::string path = std::filesystem::temp_directory_path() / ("vtex-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    // Colour bars stand still: every frame is the same picture.
    const std::string encode = "ffmpeg -v error -f lavfi -i smptebars=size=64x48:rate=10 -frames:v 30 -c:v flv1 -g 10 -qscale:v 2 '" +
                               folder.path + "/bars.flv' && ffmpeg -v error -idct int -i '" + folder.path +
                               "/bars.flv' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + folder.path + "/bars.yuv'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    std::ifstream oracleFile(folder.path + "/bars.yuv", std::ios::binary);
    const std::vector<uint8_t> yuv {std::istreambuf_iterator<char>(oracleFile), std::istreambuf_iterator<char>()};
    ASSERT_EQ(yuv.size(), 64u * 48 * 3 / 2);
    platform::host::testing::LoopbackHttpServer server(folder.path);
    ASSERT_TRUE(server.running());
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    net.transport = &transport;

    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom texture = invoke(context, "createVideoTexture");
    std::vector<std::string> states;
    int ready = 0;
    listen(texture, "renderState", [&](vm::Atom event) { states.push_back(textOf(get(event, "status")) + " " + textOf(get(event, "colorSpace"))); });
    listen(texture, "textureReady", [&](vm::Atom) { ++ready; });
    const vm::Atom connection = construct(Block::ClassId::NetConnection, {});
    invoke(connection, "connect", {vm::kNullStringAtom});
    const vm::Atom stream = construct(Block::ClassId::NetStream, {connection});
    const auto size = [&] { return textOf(get(texture, "videoWidth")) + " x " + textOf(get(texture, "videoHeight")); };
    const auto playUntil = [&](const std::function<bool()>& done, double seconds = 20) {
        return platform::host::testing::runMainLoopUntil(
            [&] {
                net.rtmp.service();
                return done();
            },
            seconds);
    };
    states.clear();
    invoke(texture, "attachNetStream", {stream});
    EXPECT_EQ(size(), "0 x 0") << "nothing decoded yet";
    invoke(stream, "play", {string(server.url("/files/bars.flv").c_str())});
    ASSERT_TRUE(playUntil([&] { return ready >= 3; })) << ready;
    EXPECT_EQ(states, std::vector<std::string> {"software BT.601"});
    EXPECT_EQ(size(), "64 x 48");

    // Sampled nearest over the 64 x 64 back buffer; ffmpeg's decode turned to colour in double
    // precision (the bars' chroma is even across each pair of pixels).
    const vm::Atom bitmap = drawQuad(context, texture);
    for (int y : {3, 21, 40, 50, 62}) {
        for (int x : {1, 12, 30, 45, 62}) {
            const int row = int((y + 0.5) * 48 / 64);
            const double l = 255.0 / 219.0 * (std::clamp(int(yuv[size_t(row * 64 + x)]), 16, 235) - 16);
            const size_t chroma = size_t(row / 2 * 32 + x / 2);
            const double u = 255.0 / 224.0 * std::clamp(yuv[64 * 48 + chroma] - 128, -112, 112);
            const double v = 255.0 / 224.0 * std::clamp(yuv[64 * 48 + 32 * 24 + chroma] - 128, -112, 112);
            const double rgb[3] = {l + 1.402 * v, l - 0.344136 * u - 0.714136 * v, l + 1.772 * u};
            const uint32_t shown = uint32_t(std::stoul(pixel(bitmap, x, y), nullptr, 16));
            EXPECT_EQ(shown >> 24, 0xFFu);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(double(shown >> (16 - 8 * c) & 255), std::clamp(rgb[c], 0.0, 255.0), 4) << x << ", " << y << " channel " << c;
        }
    }

    const int heard = ready;
    invoke(texture, "attachNetStream", {stream});
    EXPECT_TRUE(playUntil([&] { return ready > heard; })) << "the same stream keeps feeding";
    EXPECT_EQ(states.size(), 1u);

    invoke(texture, "attachNetStream", {vm::kNullObjectAtom});
    const int detached = ready;
    playUntil([] { return false; }, 0.5);
    EXPECT_EQ(ready, detached);
    EXPECT_EQ(pixel(drawQuad(context, texture), 8, 8), "FF000000") << "detached, the sampler has no texture";
    EXPECT_EQ(size(), "64 x 48") << "the size the texture was last given";
    invoke(stream, "close");
}

// An MPEG-4 file played on a stream that a video texture samples goes to the platform's media
// player over the loopback web server: the stream hears its start, videoWidth is the file's, each
// picture the player hands over brings "textureReady", and a drawn quad reads back ffmpeg's decode
// of the file. Closing the stream stops the player, which tells the stop; no picture comes after.
TEST_F(Stage3DStreamTest, AVideoTextureSamplesTheMpegFourFileThePlatformPlayerPlays)
{
    BarsMovie movie;
    ASSERT_EQ(movie.bgra.size(), 64u * 48 * 4);
    platform::host::testing::LoopbackHttpServer server(movie.folder);
    ASSERT_TRUE(server.running());
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom texture = invoke(context, "createVideoTexture");
    int ready = 0;
    listen(texture, "textureReady", [&](vm::Atom) { ++ready; });
    const vm::Atom connection = construct(Block::ClassId::NetConnection, {});
    invoke(connection, "connect", {vm::kNullStringAtom});
    const vm::Atom stream = construct(Block::ClassId::NetStream, {connection});
    std::vector<std::string> statuses;
    listen(stream, "netStatus", [&](vm::Atom event) { statuses.push_back(textOf(get(get(event, "info"), "code"))); });
    invoke(texture, "attachNetStream", {stream});
    invoke(stream, "play", {string(server.url("/files/bars.mp4?session=1").c_str())});
    ASSERT_TRUE(playUntil([&] { return ready >= 1; }));
    EXPECT_EQ(statuses.front(), "NetStream.Play.Start");
    EXPECT_EQ(textOf(get(texture, "videoWidth")) + " x " + textOf(get(texture, "videoHeight")), "64 x 48");
    EXPECT_GT(std::stod(textOf(get(stream, "bytesTotal"))), 0);

    // Nearest texels of the 64 x 48 picture over the 64 x 64 back buffer; the player's colour
    // conversion may round apart from ffmpeg's by a level or two.
    const vm::Atom bitmap = drawQuad(context, texture);
    for (int y : {3, 21, 40, 50, 62}) {
        for (int x : {1, 12, 30, 45, 62}) {
            const size_t texel = (size_t(int((y + 0.5) * 48 / 64)) * 64 + size_t(x)) * 4;
            const uint32_t shown = uint32_t(std::stoul(pixel(bitmap, x, y), nullptr, 16));
            EXPECT_EQ(shown >> 24, 0xFFu);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(shown >> (8 * c) & 255), int(movie.bgra[texel + size_t(c)]), 3) << x << ", " << y << " channel " << c;
        }
    }
    // The player hands the next picture once the texture was drawn, and not before.
    const int drawn = ready;
    ASSERT_TRUE(playUntil([&] { return ready > drawn; })) << "the draw asks for one more picture";
    playUntil([] { return false; }, 0.3);
    EXPECT_EQ(ready, drawn + 1) << "nothing drew it since";
    drawQuad(context, texture);
    EXPECT_TRUE(playUntil([&] { return ready > drawn + 1; }));

    statuses.clear();
    invoke(stream, "close");
    EXPECT_EQ(statuses, std::vector<std::string> {"NetStream.Play.Stop"});
    const int closed = ready;
    playUntil([] { return false; }, 0.5);
    EXPECT_EQ(ready, closed);
}

// An MPEG-4 file played on a stream shown on a stage video goes to the platform's media player as
// the stage video's plane: "renderState" accelerated in colour space "Unknown" before the start,
// the file's duration and size as the stream's metadata and the stage video's size, a seek past
// the end refused, and the end told once as a stop and an onPlayStatus. A URL the player's
// policy refuses reaches no player.
TEST_F(Stage3DStreamTest, AStageVideoShowsTheMpegFourFileThePlatformPlayerPlays)
{
    BarsMovie movie;
    ASSERT_EQ(movie.bgra.size(), 64u * 48 * 4);
    PlanesView view;
    player->view = &view;
    const vm::Atom video = at(get(stage->toAtom(), "stageVideos"), 0);
    std::vector<std::string> heard;
    listen(video, "renderState", [&](vm::Atom event) { heard.push_back(textOf(get(event, "status")) + " " + textOf(get(event, "colorSpace"))); });
    const vm::Atom connection = construct(Block::ClassId::NetConnection, {});
    invoke(connection, "connect", {vm::kNullStringAtom});
    const vm::Atom stream = construct(Block::ClassId::NetStream, {connection});
    listen(stream, "netStatus", [&](vm::Atom event) { heard.push_back(textOf(get(get(event, "info"), "code"))); });
    const vm::Atom client = toplevel->objectClass()->newPlainInstance()->toAtom();
    set(client, "onMetaData", scriptFunction([&](int32_t, vm::Atom* argv) {
            heard.push_back("onMetaData " + textOf(get(argv[1], "duration")) + " " + textOf(get(argv[1], "width")) + "x" +
                            textOf(get(argv[1], "height")));
        })->toAtom());
    set(client, "onPlayStatus", scriptFunction([&](int32_t, vm::Atom* argv) { heard.push_back("onPlayStatus " + textOf(get(argv[1], "code"))); })->toAtom());
    set(stream, "client", client);
    invoke(video, "attachNetStream", {stream});
    const std::string url = "file://" + movie.folder + "/bars.mp4";
    net.schemeCode = 2;
    EXPECT_NE(errorOf([&] { invoke(stream, "play", {string(url.c_str())}); }), "");
    playUntil([] { return false; }, 0.3);
    EXPECT_TRUE(heard.empty()) << "a URL the policy refuses plays nothing";
    net.schemeCode = 1;
    invoke(stream, "play", {string(url.c_str())});
    const auto has = [&](const std::string& line) { return std::find(heard.begin(), heard.end(), line) != heard.end(); };
    ASSERT_TRUE(playUntil([&] { return has("NetStream.Play.Start"); })) << ::testing::PrintToString(heard);
    // The buffer statuses come as the player's item reports them.
    std::erase_if(heard, [](const std::string& line) { return line.starts_with("NetStream.Buffer."); });
    EXPECT_EQ(heard, (std::vector<std::string> {"onMetaData 3 64x48", "accelerated Unknown", "NetStream.Play.Start"}));
    EXPECT_EQ(textOf(get(video, "videoWidth")) + " x " + textOf(get(video, "videoHeight")), "64 x 48");

    heard.clear();
    invoke(stream, "seek", {number(5)});
    ASSERT_TRUE(playUntil([&] { return has("NetStream.Play.Stop"); })) << ::testing::PrintToString(heard);
    playUntil([] { return false; }, 0.3);
    std::erase_if(heard, [](const std::string& line) { return line.starts_with("NetStream.Buffer."); });
    EXPECT_EQ(heard, (std::vector<std::string> {"NetStream.Seek.InvalidTime", "NetStream.Play.Stop", "onPlayStatus NetStream.Play.Complete"}));
    EXPECT_NEAR(std::stod(textOf(get(stream, "time"))), 3, 0.2);
    invoke(stream, "close");
}

// Content older than the extended container header, so the legacy header's 3-byte lengths.
class Stage3DContainerTest : public Stage3DOnGLTest {
protected:
    Stage3DContainerTest() { contentVersion = 29; }
    // A legacy container: format, sizes, level count, then each record as its length and bytes.
    static std::vector<uint8_t> container(uint8_t format, uint8_t log2Width, uint8_t log2Height, uint8_t levels,
                                          const std::vector<std::vector<uint8_t>>& records)
    {
        std::vector<uint8_t> body = {format, log2Width, log2Height, levels};
        for (const auto& record : records) {
            body.insert(body.end(), {uint8_t(record.size() >> 16), uint8_t(record.size() >> 8), uint8_t(record.size())});
            body.insert(body.end(), record.begin(), record.end());
        }
        std::vector<uint8_t> out = {'Q', 'T', 'F', uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // A DXT1 cube whose faces are 64 x 32.
    static std::vector<uint8_t> oblongCube()
    {
        std::vector<std::vector<uint8_t>> faces;
        for (int face = 0; face < 6; ++face)
            faces.insert(faces.end(), {std::vector<uint8_t>(16 * 8 * 8), {}, {}});
        return container(0x83, 6, 5, 1, faces);
    }
};

// A container's header is checked before it is read, then its size and format against the
// texture's; a refused upload throws at once.
TEST_F(Stage3DContainerTest, ContainersAreRefusedByHeaderSizeAndFormat)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    const vm::Atom square = invoke(context, "createTexture", {number(256), number(256), string("compressed"), vm::kFalseAtom});
    const vm::Atom cube = invoke(context, "createCubeTexture", {number(64), string("compressed"), vm::kFalseAtom});
    std::vector<uint8_t> extended = {'Q', 'T', 'F', 0, 0, 0, 0xFF, 2, 0, 0, 0, 4, 3, 8, 8, 1};
    std::vector<uint8_t> wide = container(3, 9, 8, 1, {std::vector<uint8_t>(128 * 64 * 8), {}, {}});
    std::vector<uint8_t> oblong = oblongCube();
    std::vector<uint8_t> truncated = container(3, 8, 8, 1, {{}, {}, {}});
    truncated.pop_back();
    const struct {
        const char* what;
        vm::Atom texture;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"five bytes", square, {'Q', 'T', 'F', 0, 0}, "RangeError: Error #3669"},
        {"not the signature", square, {'Q', 'T', 'G', 0, 0, 0}, "ArgumentError: Error #3677"},
        {"an extended header in content 29", square, extended, "ArgumentError: Error #3677"},
        {"a body shorter than declared", square, truncated, "RangeError: Error #3669"},
        {"512 x 256 into 256 x 256", square, wide, "ArgumentError: Error #3679"},
        {"cube faces of 64 x 32", cube, oblong, "ArgumentError: Error #3678"},
        {"565 texels into a DXT texture", square, container(9, 8, 8, 1, {std::vector<uint8_t>(256 * 256 * 2)}),
         "ArgumentError: Error #3675"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { invoke(c.texture, "uploadCompressedTextureFromByteArray", {code(c.bytes), number(0)}); }), c.error)
            << c.what;
    invoke(square, "dispose");
    EXPECT_EQ(errorOf([&] { invoke(square, "uploadCompressedTextureFromByteArray", {code(wide), number(0)}); }), "")
        << "a disposed texture drops the upload";
}

// A 4 x 4 DXT1 texture in three levels of one block each: red and blue in opposite quadrants.
TEST_F(Stage3DContainerTest, ARawDxt1ContainerIsDrawnAsItsBlocks)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    if (!(deviceOf(context).supportedCompressedFormats() & 1))
        GTEST_SKIP() << "the GPU samples no DXT1";
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x05, 0x05};
    const vm::Atom texture = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    EXPECT_EQ(errorOf([&] {
                  invoke(texture, "uploadCompressedTextureFromByteArray",
                         {code(container(3, 2, 2, 3, {block, {}, {}, block, {}, {}, block, {}, {}})), number(0)});
              }),
              "");
    const vm::Atom bitmap = drawQuad(context, texture, " <format=1>");
    EXPECT_EQ(quadrants(bitmap), (std::vector<std::string> {"FFFF0000", "FF0000FF", "FF0000FF", "FFFF0000"}));
}

// An asynchronous upload returns at once; a frame after the texture's worker decoded the container
// uploads it and says "textureReady", once. Refusals arrive the same way as "error" events, and a
// texture disposed before that frame hears 3677. Header faults still throw during the call.
TEST_F(Stage3DContainerTest, AnAsynchronousUploadIsReportedOnALaterFrame)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    if (!(deviceOf(context).supportedCompressedFormats() & 1))
        GTEST_SKIP() << "the GPU samples no DXT1";
    std::vector<std::string> heard;
    const auto hear = [&](vm::Atom texture) {
        listen(texture, "textureReady", [&](vm::Atom) { heard.push_back("ready"); });
        listen(texture, "error", [&](vm::Atom event) { heard.push_back(textOf(get(event, "errorID")) + " " + textOf(get(event, "text"))); });
    };
    const auto uploadLater = [&](vm::Atom texture, const std::vector<uint8_t>& bytes) {
        invoke(texture, "uploadCompressedTextureFromByteArray", {code(bytes), number(0), vm::kTrueAtom});
    };
    const auto decoded = [&](vm::Atom texture) {
        auto* object = static_cast<Texture3DObject*>(vm::atomPointer(texture));
        for (int wait = 0; wait < 5000 && object->decoding(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Frames come until the worker is done, then one more.
    const auto framesUntilDecoded = [&](vm::Atom texture) {
        auto* object = static_cast<Texture3DObject*>(vm::atomPointer(texture));
        for (int wait = 0; wait < 5000 && object->decoding(); ++wait) {
            layerObject()->pollContextRequest(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        layerObject()->pollContextRequest(true);
    };

    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x05, 0x05};
    const std::vector<uint8_t> blocks = container(3, 2, 2, 3, {block, {}, {}, block, {}, {}, block, {}, {}});
    const vm::Atom texture = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    hear(texture);
    uploadLater(texture, blocks);
    EXPECT_TRUE(heard.empty()) << "nothing is said during the call";
    framesUntilDecoded(texture);
    EXPECT_EQ(heard, std::vector<std::string> {"ready"});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.size(), 1u) << "said once";
    const vm::Atom bitmap = drawQuad(context, texture, " <format=1>");
    EXPECT_EQ(pixel(bitmap, 8, 8), "FFFF0000");
    EXPECT_EQ(pixel(bitmap, 56, 8), "FF0000FF");

    const struct {
        const char* what;
        vm::Atom texture;
        std::vector<uint8_t> bytes;
        const char* heard;
    } refused[] = {
        {"8 x 8 into 4 x 4", invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom}),
         container(3, 3, 3, 1, {std::vector<uint8_t>(4 * 8), {}, {}}), "3679 Texture size does not match."},
        {"cube faces of 64 x 32", invoke(context, "createCubeTexture", {number(64), string("compressed"), vm::kFalseAtom}),
         oblongCube(), "3678 Texture needs to be square."},
        {"a record of the wrong length", invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom}),
         container(3, 2, 2, 1, {std::vector<uint8_t>(7), {}, {}}), "3677 Texture decoding failed. Internal error."},
    };
    for (const auto& c : refused) {
        heard.clear();
        hear(c.texture);
        EXPECT_EQ(errorOf([&] { uploadLater(c.texture, c.bytes); }), "") << c.what;
        framesUntilDecoded(c.texture);
        EXPECT_EQ(heard, std::vector<std::string> {c.heard}) << c.what;
    }

    heard.clear();
    const vm::Atom disposed = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    hear(disposed);
    uploadLater(disposed, blocks);
    invoke(disposed, "dispose");
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard, std::vector<std::string> {"3677 Texture decoding failed. Internal error."});

    std::vector<uint8_t> extended = {'Q', 'T', 'F', 0, 0, 0, 0xFF, 2, 0, 0, 0, 4, 3, 8, 8, 1};
    EXPECT_EQ(errorOf([&] { uploadLater(texture, extended); }), "ArgumentError: Error #3677") << "an extended header in content 29";

    // A listener that disposes the context ends the other uploads unreported.
    heard.clear();
    const vm::Atom first = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    const vm::Atom second = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    listen(first, "textureReady", [&](vm::Atom) {
        heard.push_back("first");
        invoke(context, "dispose");
    });
    hear(second);
    uploadLater(first, blocks);
    uploadLater(second, blocks);
    decoded(first);
    decoded(second);
    layerObject()->pollContextRequest(true);
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard, std::vector<std::string> {"first"});
}

// The 3-D natives' reports to a profiling listener of the test's own, which decodes the stream
// with a codec of its own: capture records once the "3D" category started, the driver and the
// resource metrics whenever connected.
class Stage3DTelemetryTest : public Stage3DContainerTest {
protected:
    void SetUp() override
    {
        Stage3DContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        listener = std::make_unique<diag::testing::TelemetryListener>();
        ASSERT_NE(listener->port(), 0);
        diag::TelemetryConfig config;
        config.stage3DCaptureActive = true;
        player->attachTelemetry(new diag::SocketTransport(manager, player.get(), "127.0.0.1", listener->port()), config);
        session = player->telemetrySession();
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override
    {
        listener.reset();
        Stage3DContainerTest::TearDown();
    }

    void service()
    {
        player->serviceTelemetry();
        player->telemetry()->processCommands();
        player->telemetry()->flush();
    }
    // The next record of the metric, its value as the listener describes it; empty when none came.
    std::string next(const std::string& metric)
    {
        const std::string line = listener->waitFor([&](const std::string& l) { return diag::testing::jsonField(l, "name") == metric; },
                                                   [this] { service(); });
        const std::string hex = diag::testing::jsonField(line, "valuehex");
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out.empty() ? diag::testing::jsonField(line, "value") : out;
    }
    // Everything sent so far has arrived once the marker has.
    void sync()
    {
        player->telemetry()->sendValue(".test.sync", true);
        next(".test.sync");
    }
    bool heard(const std::string& metric) const
    {
        for (const std::string& line : listener->lines())
            if (diag::testing::jsonField(line, "name") == metric)
                return true;
        return false;
    }
    // A script object's identity as the listener shows it: a double from 2^28.
    static std::string id(vm::Atom object)
    {
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(vm::atomPointer(object)));
        return (address >= (1u << 28) ? "d" : "i") + std::to_string(address);
    }
    static std::string described(const uint8_t* bytes, size_t length)
    {
        std::string out = "bytes(";
        for (size_t i = 0; i < length; ++i)
            out += std::to_string(bytes[i]) + ".";
        return out + ")";
    }
    static std::string described(const std::vector<uint8_t>& bytes) { return described(bytes.data(), bytes.size()); }
    template <typename Value>
    static std::string described(std::initializer_list<Value> values)
    {
        return described(reinterpret_cast<const uint8_t*>(values.begin()), values.size() * sizeof(Value));
    }

    std::unique_ptr<diag::testing::TelemetryListener> listener;
    player::PlayerTelemetry* session = nullptr;
};

// Programs and buffers report each upload with its bytes and each disposal, by script or by the
// collector, once the "3D" category started; before that nothing is built. A program's disposal
// goes under the vertex buffers' metric.
TEST_F(Stage3DTelemetryTest, ProgramsAndBuffersReportUploadsAndDisposalsOnceCapturing)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    EXPECT_EQ(next(".platform.3d.driverinfo"), "'" + textOf(get(context, "driverInfo")) + "'") << "sent while connected";
    const std::vector<uint8_t> vertexCode = stage3d::shader::testing::vertex("mov op, va0");
    const std::vector<uint8_t> fragmentCode = stage3d::shader::testing::fragment("mov oc, fc0");
    const vm::Atom program = invoke(context, "createProgram");
    invoke(program, "upload", {code(vertexCode), code(fragmentCode)});
    sync();
    EXPECT_FALSE(heard(".3d.as.Program3D.upload")) << "not before the category started";

    session->startDetailedMetrics(nullptr);
    ASSERT_TRUE(session->capturesStage3D());
    invoke(program, "upload", {code(vertexCode), code(fragmentCode)});
    EXPECT_EQ(next(".3d.as.Program3D.upload"), "Program3D_upload{programId=" + id(program) + ",vertexProgram=" + described(vertexCode) +
                                                   ",fragmentProgram=" + described(fragmentCode) + ",}");

    const vm::Atom indices = invoke(context, "createIndexBuffer", {number(4)});
    invoke(indices, "uploadFromVector", {numbers({0, 1, 2}, vm::kClassUint), number(1), number(3)});
    EXPECT_EQ(next(".3d.as.IndexBuffer.upload32"), "IndexBuffer3D_upload32{indexBufferId=" + id(indices) +
                                                       ",source=" + described<uint32_t>({0, 1, 2}) + ",offset=i1,count=i3,}");
    invoke(indices, "uploadFromByteArray", {code({9, 9, 7, 0, 8, 0}), number(2), number(0), number(2)});
    EXPECT_EQ(next(".3d.as.IndexBuffer.upload16"),
              "IndexBuffer3D_upload16{indexBufferId=" + id(indices) + ",source=bytes(7.0.8.0.),offset=i0,count=i2,}");

    // Referred to until the disposals below, which the collector's must not come before.
    const vm::Atom vertices = kept(invoke(context, "createVertexBuffer", {number(3), number(2)}));
    invoke(vertices, "uploadFromVector", {numbers({0.5, -1, 2, 3}), number(1), number(2)});
    EXPECT_EQ(next(".3d.as.VertexBuffer.uploadDouble"), "VertexBuffer3D_uploadDouble{vertexBufferId=" + id(vertices) +
                                                            ",source=" + described<double>({0.5, -1, 2, 3}) + ",startVertex=i1,countVertices=i2,}");
    std::vector<uint8_t> floats(1 + 8);
    floats[0] = 0xAA;
    const float corner[2] = {1.0f, -2.0f};
    std::memcpy(floats.data() + 1, corner, 8);
    invoke(vertices, "uploadFromByteArray", {code(floats), number(1), number(2), number(1)});
    EXPECT_EQ(next(".3d.as.VertexBuffer.upload"), "VertexBuffer3D_upload{vertexBufferId=" + id(vertices) + ",src=" +
                                                      described(floats.data() + 1, 8) + ",bytesPerVertex=i8,startVertex=i2,numVertices=i1,}");

    invoke(program, "dispose");
    invoke(program, "dispose");
    invoke(indices, "dispose");
    EXPECT_EQ(next(".3d.as.VertexBuffer.dispose"), "Program3D_dispose{programId=" + id(program) + ",disposedByGC=false,}");
    EXPECT_EQ(next(".3d.as.IndexBuffer.dispose"), "IndexBuffer3D_dispose{indexBufferId=" + id(indices) + ",disposedByGC=false,}");
    sync();
    const std::vector<std::string>& lines = listener->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return diag::testing::jsonField(line, "name") == ".3d.as.VertexBuffer.dispose"; }),
              1) << "a second dispose says nothing";

    // The collector's disposal: buffers nothing refers to any more, still holding their storage.
    std::vector<std::string> unreferenced;
    [&] {
        for (int i = 0; i < 8; ++i)
            unreferenced.push_back(id(invoke(context, "createVertexBuffer", {number(3), number(2)})));
    }();
    collector->collect();
    const std::string collected = next(".3d.as.VertexBuffer.dispose");
    EXPECT_NE(collected.find(",disposedByGC=true,}"), std::string::npos) << collected;
    EXPECT_TRUE(std::any_of(unreferenced.begin(), unreferenced.end(),
                            [&](const std::string& made) { return collected.find("vertexBufferId=" + made + ",") != std::string::npos; }));
}

// Each texture class reports its uploads with the texels the device took (a wider bitmap cropped
// to the level), a container's upload between its brackets level by level, and its disposal.
TEST_F(Stage3DTelemetryTest, TexturesReportTheTexelsEachLevelTook)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    session->startDetailedMetrics(nullptr);
    const vm::Atom texture = invoke(context, "createTexture", {number(4), number(4), string("bgra"), vm::kFalseAtom});
    const vm::Atom wide = construct(Block::ClassId::BitmapData, {number(8), number(4), vm::kTrueAtom, number(double(0xFF112233u))});
    invoke(texture, "uploadFromBitmapData", {wide, number(0)});
    std::vector<uint8_t> row;
    for (int x = 0; x < 4; ++x)
        row.insert(row.end(), {0x33, 0x22, 0x11, 0xFF});
    std::vector<uint8_t> level0;
    for (int y = 0; y < 4; ++y)
        level0.insert(level0.end(), row.begin(), row.end());
    EXPECT_EQ(next(".3d.as.Texture.Upload"), "Texture3D_upload{textureId=" + id(texture) + ",srcdata=" + described(level0) +
                                                  ",srcbytesperline=i16,srcformat=i1,srccompressedformat=i0,srcw=i4,srch=i4,inverted=false,"
                                                  "miplevel=i0,}");
    const std::vector<uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> offsetTexels = {0};
    offsetTexels.insert(offsetTexels.end(), texels.begin(), texels.end());
    invoke(texture, "uploadFromByteArray", {code(offsetTexels), number(1), number(1)});
    EXPECT_EQ(next(".3d.as.Texture.Upload"), "Texture3D_upload{textureId=" + id(texture) + ",srcdata=" + described(texels) +
                                                  ",srcbytesperline=i8,srcformat=i1,srccompressedformat=i0,srcw=i2,srch=i2,inverted=false,"
                                                  "miplevel=i1,}");

    const vm::Atom cube = invoke(context, "createCubeTexture", {number(2), string("bgra"), vm::kFalseAtom});
    invoke(cube, "uploadFromByteArray", {code(texels), number(0), number(3), number(0)});
    EXPECT_EQ(next(".3d.as.CubeTexture.Upload"), "CubeTexture3D_upload{textureId=" + id(cube) + ",srcdata=" + described(texels) +
                                                      ",srcbytesperline=i8,srcformat=i1,srccompressedformat=i0,srcw=i2,srch=i2,"
                                                      "inverted=false,miplevel=i0,side=i3,}");
    const vm::Atom rectangle = invoke(context, "createRectangleTexture", {number(2), number(2), string("bgra"), vm::kFalseAtom});
    invoke(rectangle, "uploadFromByteArray", {code(texels), number(0)});
    EXPECT_EQ(next(".3d.as.RectangleTexture.Upload"), "RectangleTexture3D_upload{textureId=" + id(rectangle) + ",srcdata=" +
                                                           described(texels) + ",srcbytesperline=i8,srcformat=i1,srcw=i2,srch=i2,inverted=false,}");

    for (const auto& [made, metric, recordClass] : {std::tuple {texture, ".3d.as.Texture.dispose", "Texture3D_dispose"},
                                                    std::tuple {cube, ".3d.as.CubeTexture.dispose", "CubeTexture3D_dispose"},
                                                    std::tuple {rectangle, ".3d.as.RectangleTexture.dispose", "RectangleTexture3D_dispose"}}) {
        invoke(made, "dispose");
        EXPECT_EQ(next(metric), std::string(recordClass) + "{textureId=" + id(made) + ",disposedByGC=false,}");
    }

    if (!(deviceOf(context).supportedCompressedFormats() & 1))
        GTEST_SKIP() << "the GPU samples no DXT1";
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x05, 0x05};
    const vm::Atom blocks = invoke(context, "createTexture", {number(4), number(4), string("compressed"), vm::kFalseAtom});
    invoke(blocks, "uploadCompressedTextureFromByteArray", {code(container(3, 2, 2, 3, {block, {}, {}, {}, {}, {}, block, {}, {}})), number(0)});
    EXPECT_EQ(next(".3d.as.Texture.beginFullUpload"), "Texture3D_beginFullUpload{textureId=" + id(blocks) + ",}");
    // One block a level: its row of blocks is the level; the empty level 1 is skipped.
    for (const char* level : {"srcw=i4,srch=i4,inverted=false,miplevel=i0,}", "srcw=i1,srch=i1,inverted=false,miplevel=i2,}"})
        EXPECT_EQ(next(".3d.as.Texture.Upload"), "Texture3D_upload{textureId=" + id(blocks) + ",srcdata=" + described(block) +
                                                      ",srcbytesperline=i8,srcformat=i6,srccompressedformat=i1," + level);
    EXPECT_EQ(next(".3d.as.Texture.endFullUpload"), "Texture3D_endFullUpload{textureId=" + id(blocks) + ",}");
}

// Every Context3D method but setFillMode and createVideoTexture reports its arguments as it took
// them (clamped, mapped to codes, results by identity) once capturing.
TEST_F(Stage3DTelemetryTest, EachContextMethodReportsItsArguments)
{
    const vm::Atom context = grantedContext();
    ASSERT_NE(context, vm::kNullObjectAtom);
    session->startDetailedMetrics(nullptr);
    const auto call = [&](const char* method, std::initializer_list<vm::Atom> arguments) { return invoke(context, method, arguments); };
    const auto made = [&](const char* method, std::initializer_list<vm::Atom> arguments, const std::string& fields) {
        const vm::Atom result = call(method, arguments);
        EXPECT_EQ(next(std::string(".3d.as.Context3D.") + method), std::string("Context3D_") + method + "{" + fields + "resultId=" + id(result) + ",}");
        return result;
    };
    const vm::Atom indices = made("createIndexBuffer", {number(3)}, "count=i3,");
    const vm::Atom vertices = made("createVertexBuffer", {number(3), number(2)}, "count=i3,dwordsPerVertex=i2,");
    const vm::Atom program = made("createProgram", {}, "");
    const vm::Atom texture = made("createTexture", {number(4), number(4), string("bgra"), vm::kTrueAtom, number(0)},
                                  "width=i4,height=i4,format=i1,optimizeForRenderToTexture=true,streamingLevels=i0,");
    made("createCubeTexture", {number(2), string("bgra"), vm::kFalseAtom, number(1)},
         "size=i2,format=i1,optimizeForRenderToTexture=false,streamingLevels=i1,");
    made("createRectangleTexture", {number(4), number(2), string("bgra"), vm::kFalseAtom}, "width=i4,height=i2,format=i1,optimizeForRenderToTexture=false,");
    invoke(program, "upload", {code(stage3d::shader::testing::vertex("mov op, va0")), code(stage3d::shader::testing::fragment("mov oc, fc0"))});
    invoke(indices, "uploadFromVector", {numbers({0, 1, 2}, vm::kClassUint), number(0), number(3)});
    invoke(vertices, "uploadFromVector", {numbers({-1, -1, 1, -1, -1, 1}), number(0), number(3)});

    const double one = 1;
    const float floats[4] = {0.25f, 0, 0, 1};
    std::vector<uint8_t> floatBytes(sizeof floats);
    std::memcpy(floatBytes.data(), floats, sizeof floats);
    const struct {
        const char* method;
        std::vector<vm::Atom> arguments;
        const char* metric;
        std::string record;
    } calls[] = {
        {"configureBackBuffer", {number(64), number(64), number(20), vm::kTrueAtom}, "configureBackBuffer",
         "Context3D_configureBackBuffer{width=i64,height=i64,antialias=i8,depthstencil=true,}"},
        {"setProgram", {program}, "setProgram", "Context3D_setProgram{programId=" + id(program) + ",}"},
        {"setVertexBufferAt", {number(0), vertices, number(0), string("float2")}, "setVertexBufferAt",
         "Context3D_setVertexBufferAt{index=i0,vertexBufferId=" + id(vertices) + ",bufferOffset=i0,format=i32,}"},
        {"setVertexBufferAt", {number(1), vm::kNullObjectAtom}, "setVertexBufferAt",
         "Context3D_setVertexBufferAt{index=i1,vertexBufferId=i0,bufferOffset=i0,format=i0,}"},
        {"setProgramConstantsFromVector", {string("fragment"), number(3), numbers({1, 0, 0, 1})}, "setProgramConstantsDouble",
         "Context3D_setProgramConstantsDouble{programType=i1,firstRegister=i3,data=" + described<double>({one, 0, 0, one}) + ",numRegisters=i1,}"},
        {"setProgramConstantsFromByteArray", {string("vertex"), number(0), number(1), code(floatBytes), number(0)}, "setProgramConstants",
         "Context3D_setProgramConstants{programType=i0,firstRegister=i0,data=" + described(floatBytes) + ",numRegisters=i1,}"},
        {"setBlendFactors", {string("one"), string("oneMinusSourceAlpha")}, "setBlendFactors",
         "Context3D_setBlendFactors{sourceFactor=i1,destFactor=i4,}"},
        {"setColorMask", {vm::kTrueAtom, vm::kFalseAtom, vm::kTrueAtom, vm::kFalseAtom}, "setColorMask",
         "Context3D_setColorMask{red=true,green=false,blue=true,alpha=false,}"},
        {"setDepthTest", {vm::kFalseAtom, string("less")}, "setDepthTest", "Context3D_setDepthTest{depthMask=false,passCompareMode=i2,}"},
        {"setCulling", {string("back")}, "setCulling", "Context3D_setCulling{triangleFaceToCull=i2,}"},
        {"setStencilActions", {string("front"), string("equal"), string("set"), string("invert"), string("zero")}, "setStencilActions",
         "Context3D_setStencilActions{triangleFace=i1,compareMode=i4,actionOnBothPass=i7,actionOnDepthFail=i4,actionOnDepthPassStencilFail=i1,}"},
        {"setStencilReferenceValue", {number(3), number(255), number(15)}, "setStencilReferenceValue",
         "Context3D_setStencilReferenceValue{referenceValue=i3,readMask=i255,writeMask=i15,}"},
        {"setScissorRectangle", {construct(Block::ClassId::Rectangle, {number(1.4), number(2), number(10), number(5)})}, "setScissorRectangle",
         "Context3D_setScissorRectangle{x=i1,y=i2,w=i10,h=i5,}"},
        {"setScissorRectangle", {vm::kNullObjectAtom}, "setScissorRectangle", "Context3D_setScissorRectangle{x=i0,y=i0,w=i0,h=i0,}"},
        {"setTextureAt", {number(2), texture}, "setTextureAt", "Context3D_setTextureAt{sampler=i2,textureId=" + id(texture) + ",}"},
        {"setSamplerStateAt", {number(2), string("repeat"), string("linear"), string("mipnone")}, "setSamplerStateAt",
         "Context3D_setSamplerStateAt{sampler=i2,wrapi=i1,filteri=i1,mipfilteri=i0,}"},
        {"setTextureAt", {number(2), vm::kNullObjectAtom}, "setTextureAt", "Context3D_setTextureAt{sampler=i2,textureId=i0,}"},
        {"setRenderToTexture", {texture, vm::kTrueAtom}, "setRenderToTexture",
         "Context3D_setRenderToTexture{textureId=" + id(texture) + ",enableDepthAndStencil=true,surfaceSelector=i0,antiAlias=i0,coloroutputindex=i0,}"},
        {"setRenderToBackBuffer", {}, "setRenderToTexture",
         "Context3D_setRenderToTexture{textureId=i0,enableDepthAndStencil=false,surfaceSelector=i0,antiAlias=i0,coloroutputindex=i0,}"},
        // Depth and stencil as clamped.
        {"clear", {number(0.5), number(0), number(1), number(1), number(2), number(300)}, "clear",
         "Context3D_clear{red=d0.5,green=d0,blue=d1,alpha=d1,depth=d1,stencil=i255,mask=d4294967295,}"},
        {"drawTriangles", {indices, number(0), number(1)}, "drawTriangles",
         "Context3D_drawTriangles{indexBufferId=" + id(indices) + ",firstIndex=i0,numTriangles=i1,}"},
        {"drawToBitmapData", {construct(Block::ClassId::BitmapData, {number(64), number(64)})}, "drawToBitmapData", "Context3D_drawToBitmapData{}"},
        {"present", {}, "present", "Context3D_present{}"},
    };
    for (const auto& c : calls) {
        EXPECT_EQ(errorOf([&] { invokeWith(context, c.method, c.arguments); }), "") << c.method;
        EXPECT_EQ(next(std::string(".3d.as.Context3D.") + c.metric), c.record) << c.method;
    }
    call("setFillMode", {string("wireframe")});
    call("createVideoTexture", {});
    sync();
    std::vector<std::string> outputs;
    for (const std::string& line : listener->lines())
        if (diag::testing::jsonField(line, "name") == ".3d.as.Context3D.setRenderToTexture" && diag::testing::jsonField(line, "textureId") == "0")
            outputs.push_back(diag::testing::jsonField(line, "coloroutputindex"));
    EXPECT_EQ(outputs, (std::vector<std::string> {"0", "1", "2", "3"})) << "the back buffer: one record for each output";
    EXPECT_FALSE(heard(".3d.as.Context3D.setFillMode"));
    EXPECT_FALSE(heard(".3d.as.Context3D.createVideoTexture"));
}

// At each present the device's draw calls and its resources by kind, each only when it changed;
// a request for a context reports its mode and profile.
TEST_F(Stage3DTelemetryTest, PresentSendsTheResourceMetricsThatChanged)
{
    session->startDetailedMetrics(nullptr);
    listen(layer(), "context3DCreate", [](vm::Atom) {});
    invoke(layer(), "requestContext3D", {string("auto"), string("baselineConstrained")});
    EXPECT_EQ(next(".3d.as.Stage3D.requestContext3D"), "Stage3D_requestContext3D{mode=i0,profile=i0,}");
    layerObject()->pollContextRequest(true);
    const vm::Atom context = get(layer(), "context3D");
    ASSERT_NE(context, vm::kNullObjectAtom);
    invoke(context, "configureBackBuffer", {number(64), number(64), number(0), vm::kFalseAtom});
    // Held: resources the collector takes are counted no more.
    kept(invoke(context, "createProgram"));
    kept(invoke(context, "createVertexBuffer", {number(3), number(2)}));
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_EQ(next(".3d.resource.count.program"), "i1");
    EXPECT_EQ(next(".3d.resource.count.vertexbuffer"), "i1");
    EXPECT_EQ(next(".3d.resource.mem.vertexbuffer"), "i24") << "3 vertices of 2 words";
    kept(invoke(context, "createVertexBuffer", {number(1), number(4)}));
    invoke(context, "clear");
    invoke(context, "present");
    EXPECT_EQ(next(".3d.resource.count.vertexbuffer"), "i2");
    EXPECT_EQ(next(".3d.resource.mem.vertexbuffer"), "i40");
    sync();
    const std::vector<std::string>& lines = listener->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return diag::testing::jsonField(line, "name") == ".3d.resource.count.program"; }),
              1) << "unchanged: not sent again";
}

TEST_F(Stage3DTest, TheStageListsOneVideoPerPlaneAndReplacesThemWhenTheCountChanges)
{
    EXPECT_EQ(textOf(get(get(stage->toAtom(), "stageVideos"), "length")), "0") << "no view, no planes";
    PlanesView view;
    player->view = &view;
    const vm::Atom videos = get(stage->toAtom(), "stageVideos");
    ASSERT_EQ(textOf(get(videos, "length")), "2");
    const vm::Atom first = at(videos, 0);
    EXPECT_EQ(get(stage->toAtom(), "stageVideos"), videos);
    EXPECT_EQ(at(videos, 0), first);

    std::vector<std::string> states;
    listen(first, "renderState", [&](vm::Atom event) { states.push_back(textOf(get(event, "status")) + " " + textOf(get(event, "colorSpace"))); });
    view.planes = 1;
    const vm::Atom fewer = get(stage->toAtom(), "stageVideos");
    EXPECT_NE(fewer, videos);
    EXPECT_NE(at(fewer, 0), first);
    EXPECT_EQ(states, (std::vector<std::string> {"unavailable Unknown"})) << "the replaced video was reset";
}

TEST_F(Stage3DTest, AStageVideosPlacementIsCheckedAndEachChangeLaysThePlanesOut)
{
    PlanesView view;
    player->view = &view;
    const vm::Atom video = at(get(stage->toAtom(), "stageVideos"), 0);
    auto rectangle = [&](double x, double y, double width, double height) {
        return construct(Block::ClassId::Rectangle, {number(x), number(y), number(width), number(height)});
    };
    auto point = [&](double x, double y) { return construct(Block::ClassId::Point, {number(x), number(y)}); };
    const struct {
        const char* property;
        vm::Atom value;
        const char* error;
    } settings[] = {
        {"viewPort", rectangle(8191, 0, 1, 1), ""},
        {"viewPort", rectangle(8192, 0, 1, 1), "RangeError: Error #2006"},
        {"viewPort", rectangle(0, 0, -1, 1), "RangeError: Error #2004"},
        {"viewPort", rectangle(0, 0, NAN, 1), "RangeError: Error #2004"},
        {"viewPort", vm::kNullObjectAtom, "TypeError: Error #2007"},
        {"zoom", point(1, 16), ""},
        {"zoom", point(0.5, 1), "RangeError: Error #2006"},
        {"pan", point(1, -1), ""},
        {"pan", point(1.5, 0), "RangeError: Error #2006"},
        {"pan", vm::kNullObjectAtom, "TypeError: Error #2007"},
    };
    for (const auto& setting : settings)
        EXPECT_EQ(errorOf([&] { set(video, setting.property, setting.value); }), setting.error) << setting.property;
    EXPECT_EQ(view.layouts, 3);
    set(video, "zoom", point(1, 16));
    set(video, "depth", number(0));
    EXPECT_EQ(view.layouts, 3) << "unchanged values lay nothing out";
    set(video, "depth", number(2));
    EXPECT_EQ(view.layouts, 4);
    const vm::Atom port = get(video, "viewPort");
    EXPECT_EQ(textOf(get(port, "x")) + " " + textOf(get(port, "width")), "8191 1");

    view.colorSpaces = {1, 21, 17};
    const vm::Atom spaces = get(video, "colorSpaces");
    EXPECT_EQ(textOf(spaces), "BT.709,BT.709 full range");
    view.colorSpaces = {0};
    EXPECT_EQ(get(video, "colorSpaces"), spaces);
    EXPECT_EQ(textOf(spaces), "BT.601");

    std::vector<std::string> heard;
    listen(video, "renderState", [&](vm::Atom event) {
        heard.push_back(textOf(get(event, "status")) + " " + textOf(get(event, "colorSpace")) + " " + textOf(get(event, "codecInfo")));
    });
    auto* native = static_cast<StageVideoObject*>(vm::atomPointer(video));
    native->dispatchRenderState(2, 21, text("H.264"));
    native->dispatchRenderState(1, 16, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string> {"accelerated Unknown H.264", "software BT.601 full range null"}));
}

// A stage video attached to a camera hands each frame the camera takes, upright, to its plane of
// the view. Detached, given a stream instead, or reset when the view's planes change, it leaves
// the camera, which then stops for want of consumers.
TEST_F(Stage3DTest, AStageVideoAttachedToACameraShowsItsFramesOnItsPlane)
{
    PlanesView view;
    player->view = &view;
    const vm::Atom video = at(get(stage->toAtom(), "stageVideos"), 1);
    const vm::Atom cameraAtom = invoke(toplevel->playerClass(int32_t(Block::ClassId::Camera))->toAtom(), "getCamera", {string("0")});
    auto* camera = static_cast<CameraObject*>(vm::atomPointer(cameraAtom));
    ASSERT_NE(camera, nullptr);
    camera->setMode(194, 144, 15, true);
    legacy::LegacyCamera& shared = *camera->camera();
    const auto tickUntil = [&](const std::function<bool()>& done) {
        for (int tick = 0; tick < 400 && !done(); ++tick) {
            player->captureDevices().tick();
            usleep(5000);
        }
    };

    invoke(video, "attachCamera", {cameraAtom});
    EXPECT_EQ(view.layouts, 1) << "a plane with a source shows";
    tickUntil([&] { return view.pictures >= 2; });
    ASSERT_GE(view.pictures, 2) << "each frame as it comes";
    EXPECT_EQ(view.picturePlane, 1);
    const legacy::CameraCore::Frame& frame = shared.frame();
    ASSERT_EQ(frame.width, 194);
    ASSERT_EQ(frame.height, 144);
    ASSERT_EQ(view.pictureWidth, 194);
    ASSERT_EQ(view.picture.size(), size_t(194 * 144));
    // The camera's buffer holds its rows from the last.
    for (int32_t y = 0; y < 144; ++y)
        ASSERT_TRUE(std::equal(frame.pixels + (143 - y) * 194, frame.pixels + (144 - y) * 194, view.picture.begin() + y * 194)) << "row " << y;
    EXPECT_EQ(textOf(get(video, "videoWidth")) + " x " + textOf(get(video, "videoHeight")), "194 x 144");

    const struct {
        const char* what;
        std::function<void()> leave;
    } departures[] = {
        {"null", [&] { invoke(video, "attachCamera", {vm::kNullObjectAtom}); }},
        {"a stream instead", [&] { invoke(video, "attachNetStream", {vm::kNullObjectAtom}); }},
        {"planes replaced", [&] {
             view.planes = 1;
             get(stage->toAtom(), "stageVideos");
         }},
    };
    for (const auto& departure : departures) {
        SCOPED_TRACE(departure.what);
        invoke(video, "attachCamera", {cameraAtom});
        tickUntil([&] { return shared.started(); });
        ASSERT_TRUE(shared.started());
        departure.leave();
        player->captureDevices().tick();
        EXPECT_FALSE(shared.started()) << "its only consumer gone, the camera stops";
        const int32_t shown = view.pictures;
        player->captureDevices().tick();
        EXPECT_EQ(view.pictures, shown);
        EXPECT_EQ(textOf(get(video, "videoWidth")), "0");
    }

    // A replaced video is no plane of the view: a camera attached to it is not started.
    invoke(video, "attachCamera", {cameraAtom});
    player->captureDevices().tick();
    EXPECT_FALSE(shared.started());

    // The player goes with a camera still feeding a plane: whichever of the two goes first, the
    // other lets go of it.
    invoke(at(get(stage->toAtom(), "stageVideos"), 0), "attachCamera", {cameraAtom});
    tickUntil([&] { return shared.started(); });
    EXPECT_TRUE(shared.started());
}

TEST_F(Stage3DTest, ANewAvailabilityListenerHearsTheNextFramesReportOnce)
{
    PlanesView view;
    player->view = &view;
    std::vector<std::string> heard;
    auto listenForReports = [&] {
        listen(stage->toAtom(), "stageVideoAvailability",
               [&](vm::Atom event) { heard.push_back(textOf(get(event, "availability")) + " " + textOf(get(event, "reason"))); });
    };
    listenForReports();
    EXPECT_TRUE(stage->videoAvailabilityPending());
    EXPECT_TRUE(heard.empty()) << "the report waits for the frame";
    stage->sendVideoAvailability();
    stage->sendVideoAvailability();
    EXPECT_EQ(heard, (std::vector<std::string> {"available noError"}));

    // The view's renderer changing reports to a stage that listens, with the view's reason.
    view.planes = 0;
    const struct {
        int32_t code;
        const char* reason;
    } reasons[] = {{1, "wModeIncompatible"}, {2, "userDisabled"}, {3, "oldDriver"}, {7, "unavailable"}};
    for (const auto& reason : reasons) {
        heard.clear();
        view.reason = reason.code;
        stage->videoRendererChanged();
        EXPECT_EQ(heard, (std::vector<std::string> {std::string("unavailable ") + reason.reason}));
    }

    // A view without a video renderer reports nothing, and the waiting report is spent.
    heard.clear();
    view.renderer = false;
    listenForReports();
    stage->sendVideoAvailability();
    EXPECT_FALSE(stage->videoAvailabilityPending());
    view.renderer = true;
    stage->sendVideoAvailability();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Stage3DTest, AvailabilityEventsCarryTheReasonAndDriverOnlyForNewerContent)
{
    std::vector<std::string> heard;
    listen(stage->toAtom(), "stageVideoAvailability", [&](vm::Atom event) {
        heard.push_back(textOf(get(event, "availability")) + " " + textOf(get(event, "reason")) + " " + textOf(get(event, "driver")));
    });
    stage->dispatchVideoAvailabilityEvent(text("available"), text("noError"), text("software"));
    EXPECT_EQ(heard, (std::vector<std::string> {"available noError null"})) << "the driver text is for version 26 on";
    const vm::Atom event = construct(Block::ClassId::StageVideoAvailabilityEvent, {text("stageVideoAvailability")->toAtom()});
    EXPECT_EQ(textOf(get(event, "reason")) + " " + textOf(get(event, "driver")) + " " + textOf(get(event, "availability")), "null null null");
}

} // namespace
} // namespace api::testing
