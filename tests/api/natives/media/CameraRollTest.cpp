// The camera roll's requests through the platform's photo library and the camera interface's
// pickers, their one outcome each delivered from the player's message queue, and the browse
// options' checks.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/media/CameraRollService.h"
#include "api/natives/media/CameraUIService.h"
#include "api/natives/media/PlatformMediaBuffer.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"

#include "gc/HeldObject.h"
#include "player/core/CorePlayer.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A photo library whose requests the test answers.
class ScriptedCameraRoll final : public CameraRollService {
public:
    void saveBitmap(CameraRollRequest& request, display::SBitmapCore&) override { pending.push_back(&request); }
    void browse(CameraRollRequest& request, const BrowseOptions* options) override
    {
        pending.push_back(&request);
        lastOptions = options ? std::optional<BrowseOptions>(*options) : std::nullopt;
    }

    std::vector<CameraRollRequest*> pending;
    std::optional<BrowseOptions> lastOptions;
};

// A camera interface with a camera, whose pickers the test ends.
class ScriptedCameraUI final : public CameraUIService {
public:
    bool isCameraHardwarePresent() const override { return true; }
    void launch(CameraUIRequest& request, const std::string& mediaType) override
    {
        shown.push_back(&request);
        mediaTypes.push_back(mediaType);
    }

    std::vector<CameraUIRequest*> shown;
    std::vector<std::string> mediaTypes;
};

class CameraRollFactory final : public PlatformFactory {
public:
    std::unique_ptr<CameraUIService> makeCameraUI() override
    {
        auto service = std::make_unique<ScriptedCameraUI>();
        camera = service.get();
        return service;
    }

    std::unique_ptr<CameraRollService> makeCameraRoll() override
    {
        if (!scripted)
            return PlatformFactory::makeCameraRoll();
        auto service = std::make_unique<ScriptedCameraRoll>();
        made = service.get();
        return service;
    }

    bool scripted = false;
    ScriptedCameraRoll* made = nullptr;
    ScriptedCameraUI* camera = nullptr;
};

class CameraRollTest : public SystemNativesTest {
protected:
    // The movie on the newest API, where browsing the library lives.
    void SetUp() override
    {
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
        player->platformFactory = &factory;
    }

    void TearDown() override
    {
        player->platformFactory = nullptr;
        SystemNativesTest::TearDown();
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
    }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom rectangle(double x, double y, double width, double height)
    {
        return construct(Block::ClassId::Rectangle, {number(x), number(y), number(width), number(height)});
    }
    std::string rectangleText(vm::Atom rect)
    {
        std::string out;
        for (const char* field : {"x", "y", "width", "height"})
            out += (out.empty() ? "" : " ") + textOf(get(rect, field));
        return out;
    }
    // Every event the roll dispatches, as "type" or "type id" for errors.
    void record(vm::Atom roll)
    {
        for (const char* type : {"complete", "cancel", "error", "select"}) {
            vm::VMObject* listener = scriptFunction([this](int32_t, vm::Atom* argv) {
                const vm::Atom event = argv[1];
                std::string line = textOf(get(event, "type"));
                if (line == "error")
                    line += " " + textOf(get(event, "errorID"));
                if (line == "select")
                    selections.push_back(get(event, "data"));
                heard.push_back(line);
            });
            invoke(roll, "addEventListener", {text(type)->toAtom(), listener->toAtom()});
        }
    }
    vm::Atom bitmap() { return construct(Block::ClassId::BitmapData, {core->intToAtom(4), core->intToAtom(4)}); }
    void drain() { player->processAsyncMessages(100); }

    CameraRollFactory factory;
    std::vector<std::string> heard;
    std::vector<vm::Atom> selections;
};

TEST_F(CameraRollTest, BrowseOptionsRefuseNegativeAndNaNValuesAndKeepWholePixelEdges)
{
    const vm::Atom options = construct(Block::ClassId::CameraRollBrowseOptions, {});
    EXPECT_EQ(core->atomToNumber(get(options, "width")), 0);
    EXPECT_EQ(core->atomToNumber(get(options, "height")), 0);
    EXPECT_EQ(rectangleText(get(options, "origin")), "0 0 0 0");

    set(options, "width", number(200));
    for (double refused : {-1.0, double(NAN)})
        EXPECT_NE(errorOf([&] { set(options, "width", number(refused)); }).find("2004"), std::string::npos);
    EXPECT_EQ(core->atomToNumber(get(options, "width")), 200);

    set(options, "origin", rectangle(1.4, 2.6, 10.5, 3));
    EXPECT_EQ(rectangleText(get(options, "origin")), "1 3 11 3");
    for (vm::Atom refused : {rectangle(0, 0, -1, 5), rectangle(NAN, 0, 1, 1), rectangle(INFINITY, 0, 1, 1)})
        EXPECT_NE(errorOf([&] { set(options, "origin", refused); }).find("2004"), std::string::npos);
    EXPECT_EQ(rectangleText(get(options, "origin")), "1 3 11 3");

    services.sandbox = RecordingSystemServices::kRemote;
    for (uint32_t classId : {Block::ClassId::CameraRollBrowseOptions, Block::ClassId::CameraRoll, Block::ClassId::CameraUI})
        EXPECT_NE(errorOf([&] { construct(classId, {}); }).find("3205"), std::string::npos) << classId;
}

TEST_F(CameraRollTest, TheGenericLibraryAnswersEveryRequestWithNotSupportedAfterTheCall)
{
    EXPECT_EQ(readStatic(Block::ClassId::CameraRoll, "supportsAddBitmapData"), vm::kTrueAtom);
    EXPECT_EQ(readStatic(Block::ClassId::CameraRoll, "supportsBrowseForImage"), vm::kTrueAtom);
    const vm::Atom roll = construct(Block::ClassId::CameraRoll, {});
    record(roll);

    EXPECT_NE(messageOf([&] { invoke(roll, "addBitmapData", {vm::kNullObjectAtom}); }).find("bitmapData"), std::string::npos);
    const vm::Atom disposed = bitmap();
    invoke(disposed, "dispose");
    EXPECT_NE(errorOf([&] { invoke(roll, "addBitmapData", {disposed}); }).find("2015"), std::string::npos);

    invoke(roll, "addBitmapData", {bitmap()});
    invoke(roll, "browseForImage");
    EXPECT_TRUE(heard.empty()) << "outcomes arrive from the message queue";
    drain();
    EXPECT_EQ(heard, (std::vector<std::string> {"error 2037", "error 2037"}));
}

TEST_F(CameraRollTest, EachRequestReportsOnceAsCompleteCancelErrorOrASelectedPromise)
{
    factory.scripted = true;
    const vm::Atom roll = construct(Block::ClassId::CameraRoll, {});
    record(roll);

    invoke(roll, "addBitmapData", {bitmap()});
    invoke(roll, "browseForImage", {construct(Block::ClassId::CameraRollBrowseOptions, {})});
    const vm::Atom options = construct(Block::ClassId::CameraRollBrowseOptions, {});
    set(options, "height", number(300));
    set(options, "origin", rectangle(10, 20, 30, 40));
    invoke(roll, "browseForImage", {options});
    invoke(roll, "browseForImage");
    ScriptedCameraRoll& library = *factory.made;
    ASSERT_EQ(library.pending.size(), 4u);
    ASSERT_TRUE(library.lastOptions == std::nullopt);

    library.pending[0]->postCompletion(0);
    library.pending[0]->postCompletion(2038);
    library.pending[1]->postSelection(false, 0, {});
    library.pending[2]->postSelection(false, 2041, {});
    library.pending[3]->postSelection(true, 0, {"", "image", "DCIM/1.jpg"});
    drain();
    EXPECT_EQ(heard, (std::vector<std::string> {"complete", "cancel", "error 2041", "select"}));

    ASSERT_EQ(selections.size(), 1u);
    const vm::Atom promise = selections[0];
    EXPECT_EQ(textOf(get(promise, "mediaType")), "image");
    EXPECT_EQ(textOf(get(promise, "relativePath")), "DCIM/1.jpg");
    EXPECT_EQ(get(promise, "isAsync"), vm::kTrueAtom);
    std::vector<std::string> relayed;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) { relayed.push_back(textOf(get(argv[1], "text"))); });
    invoke(promise, "addEventListener", {text("ioError")->toAtom(), listener->toAtom()});
    invoke(promise, "reportError", {construct(Block::ClassId::IOErrorEvent, {text("ioError")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                                                                             text("gone")->toAtom()})});
    EXPECT_EQ(relayed, (std::vector<std::string> {"gone"}));
}

TEST_F(CameraRollTest, BrowseOptionsBeyondTheDefaultsReachTheLibrary)
{
    factory.scripted = true;
    const vm::Atom roll = construct(Block::ClassId::CameraRoll, {});
    const vm::Atom options = construct(Block::ClassId::CameraRollBrowseOptions, {});
    set(options, "width", number(700));
    set(options, "origin", rectangle(10, 20, 30, 40));
    invoke(roll, "browseForImage", {options});
    ASSERT_TRUE(factory.made->lastOptions.has_value());
    const CameraRollService::BrowseOptions& seen = *factory.made->lastOptions;
    EXPECT_EQ(seen.popoverWidth, 700);
    EXPECT_EQ(seen.popoverHeight, 0);
    EXPECT_EQ(seen.x, 10);
    EXPECT_EQ(seen.y, 20);
    EXPECT_EQ(seen.width, 30);
    EXPECT_EQ(seen.height, 40);
    factory.made->pending[0]->postSelection(false, 0, {});
    drain();
}

TEST_F(CameraRollTest, ACameraPickerIsShownOnceAtATimeAndHandsBackAPictureStreamOrAMovieUrl)
{
    EXPECT_EQ(readStatic(Block::ClassId::CameraUI, "isSupported"), vm::kTrueAtom);
    const vm::Atom camera = construct(Block::ClassId::CameraUI, {});
    std::vector<vm::Atom> promises;
    // Once its event is gone nothing else keeps a promise from the next reap or collection.
    std::list<gc::HeldObject> held;
    for (const char* type : {"complete", "cancel", "error"}) {
        vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
            const vm::Atom event = argv[1];
            std::string line = textOf(get(event, "type"));
            if (line == "error")
                line += " " + textOf(get(event, "errorID")) + " " + textOf(get(event, "text"));
            if (line == "complete") {
                promises.push_back(get(event, "data"));
                held.emplace_back().hold(static_cast<vm::VMObject*>(vm::atomPointer(promises.back())));
            }
            heard.push_back(line);
        });
        invoke(camera, "addEventListener", {text(type)->toAtom(), listener->toAtom()});
    }
    auto launch = [&](const char* type) { invoke(camera, "launch", {text(type)->toAtom()}); };

    launch("image");
    launch("video");
    EXPECT_EQ(heard, (std::vector<std::string> {"error 2041 busy"})) << "a second picker while one is shown";
    ScriptedCameraUI& ui = *factory.camera;
    ASSERT_EQ(ui.mediaTypes, (std::vector<std::string> {"image"}));
    ui.shown[0]->postCancel();
    launch("video");
    ui.shown[1]->postVideo("file:///captures/clip.mov", "clip.mov");
    launch("image");
    ui.shown[2]->postImage(std::make_unique<EncodedMediaBuffer>(std::vector<uint8_t>(20000, 7)));
    ui.shown[2]->postCancel();
    launch("video");
    ui.shown[3]->postVideo("", "");
    launch("image");
    ui.shown[4]->postImage(nullptr);
    EXPECT_EQ(ui.mediaTypes, (std::vector<std::string> {"image", "video", "image", "video", "image"}));
    drain();
    EXPECT_EQ(heard, (std::vector<std::string> {"error 2041 busy", "cancel", "complete", "complete", "error 2038 ioError",
                                                "error 2038 ioError"}));

    ASSERT_EQ(promises.size(), 2u);
    EXPECT_EQ(textOf(get(promises[0], "mediaType")), "video");
    EXPECT_EQ(textOf(get(promises[0], "relativePath")), "clip.mov");
    EXPECT_EQ(textOf(get(promises[1], "mediaType")), "image");
    EXPECT_EQ(get(promises[1], "file"), vm::kNullObjectAtom) << "a picture has no file of its own";
    const vm::Atom stream = invoke(promises[1], "open");
    ASSERT_NE(stream, vm::kNullObjectAtom);
    invoke(promises[1], "close");
}

} // namespace
} // namespace api::testing
