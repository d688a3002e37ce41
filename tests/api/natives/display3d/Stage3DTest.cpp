// The stage's 3-D layer and the contexts it hands out, over a recording device: the request and
// its answer on the next poll, the checks made before the device hears anything, textures sorted
// by class, disposal; then the stage's video planes: their list, placement checks and events.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display3d/Context3DDevice.h"
#include "api/natives/display3d/Stage3DObject.h"
#include "api/natives/media/StageVideoObject.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/StageView.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class RecordingDevice final : public Context3DDevice {
public:
    RecordingDevice(std::vector<std::string>& log, std::string profile) : log_(log), profile_(std::move(profile)) {}
    ~RecordingDevice() override { log_.push_back("released"); }
    std::string profile() const override { return profile_; }
    std::string driverInfo() const override { return "Recording"; }
    bool configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool depthAndStencil) override
    {
        log_.push_back("configureBackBuffer " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(antiAlias) +
                       (depthAndStencil ? " true" : " false"));
        width_ = width, height_ = height;
        return true;
    }
    int32_t backBufferWidth() const override { return width_; }
    int32_t backBufferHeight() const override { return height_; }
    uint32_t createResource(const std::string& kind, const std::string& arguments) override
    {
        log_.push_back("create " + kind + (arguments.empty() ? "" : " " + arguments));
        return ++resources_;
    }
    void perform(const std::string& operation) override { log_.push_back(operation); }

private:
    std::vector<std::string>& log_;
    std::string profile_;
    int32_t width_ = 0, height_ = 0;
    uint32_t resources_ = 0;
};

class DeviceFactory final : public PlatformFactory {
public:
    std::vector<std::string> log;
    bool hasDevice = true;
    std::string settledProfile;

    std::unique_ptr<Context3DDevice> makeContext3DDevice(const std::string& renderMode, const std::string& profile, int32_t index) override
    {
        log.push_back("device " + renderMode + " " + profile + " " + std::to_string(index));
        if (!hasDevice)
            return nullptr;
        return std::make_unique<RecordingDevice>(log, settledProfile.empty() ? profile : settledProfile);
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
    bool hasVideoRenderer() override { return renderer; }
    int32_t stageVideoUnavailableReason() override { return reason; }
    std::string stageVideoDriver() override { return "hardware"; }

    bool renderer = true;
    int32_t reason = 1;
    int32_t planes = 2;
    int32_t layouts = 0;
    std::vector<int32_t> colorSpaces;
};

class Stage3DTest : public SystemNativesTest {
protected:
    void SetUp() override { start(23); }
    void start(uint8_t version)
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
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
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    void listen(vm::Atom target, const char* type, std::function<void(vm::Atom event)> heard)
    {
        vm::VMObject* listener = scriptFunction([heard](int32_t, vm::Atom* argv) { heard(argv[1]); });
        invoke(target, "addEventListener", {text(type)->toAtom(), listener->toAtom()});
    }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom string(const char* value) { return value ? text(value)->toAtom() : vm::kNullStringAtom; }
    vm::Atom vector(int32_t elementClass, const std::vector<vm::Atom>& elements)
    {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        vm::TypedVectorObject* out = vectors->newVectorOf(toplevel->getClass(elementClass), uint32_t(elements.size()));
        for (uint32_t i = 0; i < elements.size(); ++i)
            out->setUintProperty(i, elements[i]);
        return out->toAtom();
    }
    vm::Atom bytes() { return static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray()->toAtom(); }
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

    DeviceFactory factory;
    StageObject* stage = nullptr;
};

TEST_F(Stage3DTest, TheStagesLayerIsGrantedAContextOnTheNextPollOrHearsWhyNot)
{
    const vm::Atom layers = get(stage->toAtom(), "stage3Ds");
    EXPECT_EQ(get(stage->toAtom(), "stage3Ds"), layers);
    EXPECT_EQ(textOf(get(layers, "length")), "1");
    const vm::Atom layer = this->layer();

    EXPECT_EQ(messageOf([&] { invoke(layer, "requestContext3D"); }),
              "Error #3688: You must add an event listener for the context3DCreate event before requesting a new Context3D.");
    std::vector<std::string> heard;
    listen(layer, "context3DCreate", [&](vm::Atom event) { heard.push_back(textOf(get(event, "type"))); });
    listen(layer, "error", [&](vm::Atom event) { heard.push_back(textOf(get(event, "errorID")) + " " + textOf(get(event, "text"))); });
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("directx11")}); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("auto"), string("standard")}); }), "ArgumentError: Error #2008")
        << "standard needs content of version 38";

    invoke(layer, "requestContext3D", {string("auto"), string("baselineConstrained")});
    invoke(layer, "requestContext3D", {string("auto"), string("baselineConstrained")});
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3D", {string("software")}); }), "ArgumentError: Error #3685");
    EXPECT_EQ(get(layer, "context3D"), vm::kNullObjectAtom) << "a request is only recorded";
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(factory.log, (std::vector<std::string> {"device auto baselineConstrained 0"}));
    EXPECT_EQ(heard, (std::vector<std::string> {"context3DCreate"}));
    const vm::Atom context = get(layer, "context3D");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Recording");
    EXPECT_EQ(textOf(get(context, "profile")), "baselineConstrained");

    // A new request lets go of the context; with no device the answer is an error event.
    factory.hasDevice = false;
    invoke(layer, "requestContext3D");
    EXPECT_EQ(factory.log.back(), "released");
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.back(), "3702 Context3D not available.");
    EXPECT_EQ(get(layer, "context3D"), vm::kNullObjectAtom);

    // A list request accepts only the profiles it names.
    factory.hasDevice = true;
    factory.settledProfile = "baselineExtended";
    EXPECT_EQ(messageOf([&] { invoke(layer, "requestContext3DMatchingProfiles", {vm::kNullObjectAtom}); }),
              "Error #1508: The value specified for argument profiles is invalid.");
    EXPECT_EQ(errorOf([&] { invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("standard")})}); }),
              "ArgumentError: Error #2008")
        << "no profile this content may ask for";
    invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("baseline"), string("baselineExtended")})});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(std::vector<std::string>(factory.log.end() - 2, factory.log.end()), (std::vector<std::string> {"device auto baseline 0", "released"}))
        << "the highest profile this content may have";
    EXPECT_EQ(heard.back(), "3702 Context3D not available.") << "the device settled on a profile the list left out";
    factory.settledProfile = "baseline";
    invoke(layer, "requestContext3DMatchingProfiles", {vector(vm::kClassString, {string("baseline"), string("baselineExtended")})});
    layerObject()->pollContextRequest(true);
    EXPECT_EQ(heard.back(), "context3DCreate");
    invoke(layer, "requestContext3D", {string("auto"), string("baseline")});
    layerObject()->pollContextRequest(false);
    EXPECT_EQ(factory.log.back(), "device software baseline 0") << "a view without hardware for the layer";

    const struct {
        double value;
        const char* error;
    } positions[] = {{8191, ""}, {-8192, ""}, {8192, "ArgumentError: Error #2006"}, {NAN, "ArgumentError: Error #2006"}};
    for (const auto& position : positions)
        EXPECT_EQ(errorOf([&] { set(layer, "x", number(position.value)); }), position.error) << position.value;
    EXPECT_EQ(textOf(get(layer, "x")), "-8192");
}

TEST_F(Stage3DTest, TheContextChecksItsArgumentsBeforeTheDeviceHearsThem)
{
    const vm::Atom context = this->context();
    using args = std::vector<vm::Atom>;
    const struct {
        const char* method;
        std::vector<vm::Atom> arguments;
        const char* error;
        const char* heard;
    } calls[] = {
        {"clear", args({number(0), number(0), number(0), number(1), number(2), number(300)}), "", "clear 0 0 0 1 1 255 4294967295"},
        {"setBlendFactors", args({string("one"), string("bogus")}), "ArgumentError: Error #2008", nullptr},
        {"setBlendFactors", args({string("sourceAlpha"), string("oneMinusSourceAlpha")}), "", "setBlendFactors sourceAlpha oneMinusSourceAlpha"},
        {"setCulling", args({vm::kNullStringAtom}), "TypeError: Error #2007", nullptr},
        {"setStencilActions", args({}), "", "setStencilActions frontAndBack always keep keep keep"},
        {"setSamplerStateAt", args({number(1), string("repeat"), string("linear"), string("mipnone")}), "",
         "setSamplerStateAt 1 repeat linear mipnone"},
        {"setFillMode", args({string("points")}), "ArgumentError: Error #2008", nullptr},
        {"drawTriangles", args({vm::kNullObjectAtom}), "TypeError: Error #2007", nullptr},
        {"createIndexBuffer", args({number(983040)}), "ArgumentError: Error #3670", nullptr},
        {"createIndexBuffer", args({number(983039)}), "", "create IndexBuffer3D 983039 staticDraw"},
        {"createIndexBuffer", args({number(0)}), "ArgumentError: Error #3671", nullptr},
        {"createIndexBuffer", args({number(-1)}), "Error: Error #2004", nullptr},
        {"createVertexBuffer", args({number(65536), number(4)}), "ArgumentError: Error #3670", nullptr},
        {"createVertexBuffer", args({number(65535), number(64), string("dynamicDraw")}), "", "create VertexBuffer3D 65535 64 dynamicDraw"},
        {"createTexture", args({number(0), number(8), string("bgra"), vm::kFalseAtom}), "ArgumentError: Error #3681", nullptr},
        {"createTexture", args({number(6), number(8), string("bgra"), vm::kFalseAtom}), "ArgumentError: Error #3682", nullptr},
        {"createTexture", args({number(4096), number(4096), string("bgra"), vm::kFalseAtom}), "ArgumentError: Error #3683", nullptr},
        {"createTexture", args({number(8), number(8), string("bgra"), vm::kFalseAtom, number(4)}), "ArgumentError: Error #3711", nullptr},
        {"createTexture", args({number(8), number(8), string("bgra"), vm::kTrueAtom, number(3)}), "", "create Texture 8 8 bgra true 3"},
        {"createTexture", args({number(8), number(8), string("jpeg"), vm::kFalseAtom}), "ArgumentError: Error #2008", nullptr},
        {"createCubeTexture", args({number(2048), string("bgra"), vm::kFalseAtom}), "ArgumentError: Error #3705", nullptr},
        {"configureBackBuffer", args({number(320), number(240), number(12), vm::kFalseAtom}), "", "configureBackBuffer 320 240 8 false"},
    };
    for (const auto& call : calls) {
        factory.log.clear();
        EXPECT_EQ(errorOf([&] { invokeWith(context, call.method, call.arguments); }), call.error) << call.method;
        if (call.heard)
            EXPECT_EQ(factory.log, (std::vector<std::string> {call.heard})) << call.method;
        else
            EXPECT_TRUE(factory.log.empty()) << call.method << " reached the device";
    }
    EXPECT_EQ(messageOf([&] {
                  invoke(context, "createTexture", {number(4096), number(8), string("bgra"), vm::kFalseAtom});
              }),
              "Error #3683: Texture too big (max is 2048x2048).");
    EXPECT_EQ(textOf(get(context, "backBufferWidth")), "320");

    // Registers: four values each; a count beyond the data is RangeError 3669.
    const vm::Atom values = vector(vm::kClassNumber, std::vector<vm::Atom>(10, number(0.5)));
    factory.log.clear();
    invoke(context, "setProgramConstantsFromVector", {string("vertex"), number(0), values});
    EXPECT_EQ(factory.log, (std::vector<std::string> {"setProgramConstantsFromVector vertex 0 2"}));
    EXPECT_EQ(errorOf([&] { invoke(context, "setProgramConstantsFromVector", {string("vertex"), number(0), values, number(3)}); }),
              "RangeError: Error #3669");
}

TEST_F(Stage3DTest, TexturesAreSortedByClassForSamplersAndRenderTargets)
{
    const vm::Atom context = this->context();
    const vm::Atom texture = invoke(context, "createTexture", {number(4), number(4), string("bgra"), vm::kTrueAtom});
    const vm::Atom cube = invoke(context, "createCubeTexture", {number(4), string("bgra"), vm::kTrueAtom});
    const vm::Atom rectangle = invoke(context, "createRectangleTexture", {number(5), number(3), string("bgra"), vm::kTrueAtom});
    const vm::Atom video = invoke(context, "createVideoTexture");
    factory.log.clear();
    for (vm::Atom bound : {texture, cube, rectangle, video, vm::kNullObjectAtom})
        invoke(context, "setTextureAt", {number(0), bound});
    EXPECT_EQ(factory.log, (std::vector<std::string> {"setTextureAt 0 Texture#1", "setTextureAt 0 CubeTexture#2",
                                                      "setTextureAt 0 RectangleTexture#3", "setTextureAt 0 VideoTexture#4",
                                                      "setTextureAt 0 null"}));

    factory.log.clear();
    EXPECT_EQ(messageOf([&] { invoke(context, "setRenderToTexture", {video}); }),
              "texture argument not derived from TextureBase (can be Texture, CubeTexture, or if supported, RectangleTexture)");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(textOf(get(lastThrown, "errorID")), "0");
    invoke(context, "setRenderToTexture", {vm::kNullObjectAtom});
    invoke(context, "setRenderToTexture", {cube, vm::kTrueAtom, number(2), number(5)});
    EXPECT_EQ(factory.log, (std::vector<std::string> {"setRenderToTexture null 0 false 0 0 0", "setRenderToTexture CubeTexture#2 2 true 2 5 0"}));
    const struct {
        vm::Atom target;
        int32_t surface, output;
        const char* error;
    } targets[] = {{cube, 6, 0, "ArgumentError: Error #3772"},
                   {texture, 1, 0, "ArgumentError: Error #3771"},
                   {rectangle, 1, 0, "ArgumentError: Error #3773"},
                   {texture, 0, 4, "ArgumentError: Error #3770"}};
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
    invoke(program, "upload", {bytes(), bytes()});
    EXPECT_NE(messageOf([&] { invoke(program, "upload", {vm::kNullObjectAtom, bytes()}); }).find("source_vertex"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(program, "upload", {bytes(), vm::kNullObjectAtom}); }).find("source_fragment"), std::string::npos);
    invoke(buffer, "dispose");
    EXPECT_EQ(errorOf([&] { invoke(buffer, "uploadFromVector", {vector(vm::kClassUint, {number(0)}), number(0), number(1)}); }),
              "Error: Error #3694")
        << "a disposed buffer takes no data";
    EXPECT_EQ(factory.log, (std::vector<std::string> {"create Program3D", "create IndexBuffer3D 3 staticDraw", "Program3D#1 upload",
                                                      "IndexBuffer3D#2 dispose"}));

    invoke(context, "dispose", {vm::kFalseAtom});
    EXPECT_EQ(factory.log.back(), "released");
    EXPECT_EQ(textOf(get(context, "driverInfo")), "Disposed");
    EXPECT_EQ(get(layer(), "context3D"), vm::kNullObjectAtom);
    EXPECT_FALSE(layerObject()->requestPending()) << "no recreation was asked for";
    for (const char* creator : {"createProgram", "createVideoTexture"})
        EXPECT_EQ(messageOf([&] { invoke(context, creator); }), "Error #3694: The object was disposed by an earlier call of dispose() on it.");
    EXPECT_EQ(errorOf([&] { invoke(program, "upload", {bytes(), bytes()}); }),
              "Error: Error #3694");
    invoke(program, "dispose");
    const size_t heard = factory.log.size();
    EXPECT_EQ(errorOf([&] { invoke(program, "upload", {vm::kNullObjectAtom, bytes()}); }), "")
        << "a disposed program drops the upload";
    EXPECT_EQ(factory.log.size(), heard);
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "") << "silent without error checking";
    EXPECT_EQ(errorOf([&] { invoke(context, "setCulling", {string("back")}); }), "") << "state setters keep working on nothing";
    set(context, "enableErrorChecking", vm::kTrueAtom);
    EXPECT_EQ(errorOf([&] { invoke(context, "present"); }), "Error: Error #3694");
    EXPECT_EQ(textOf(get(context, "backBufferWidth")), "0");

    // Disposed for recreation, the layer asks again with the same request.
    const vm::Atom second = this->context();
    ASSERT_NE(second, context);
    invoke(second, "dispose");
    EXPECT_TRUE(layerObject()->requestPending());
    layerObject()->pollContextRequest(true);
    EXPECT_NE(get(layer(), "context3D"), vm::kNullObjectAtom);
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
