// Every movie's LoaderInfo: filled and announced when the movie's root is complete, reached from
// its display objects, and the dispatcher through which its uncaught errors go; a Loader's
// LoaderInfo carries the events of the loader's loads.

#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "tests/api/natives/net/ScriptedTransport.h"
#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/display/DeepChain.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/platform/ios/devices/NamedMicrophones.h"
#include "tests/player/core/RecordingNetwork.h"
#include "tests/player/core/TableContexts.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/loader/ApplicationDomainObject.h"
#include "api/natives/loader/LoaderObject.h"
#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/natives/media/MicrophoneClass.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureLoaderBodies.h"

#include "display/LayerSurfaces.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "player/ScriptPlayerHandle.h"
#include "player/core/ASyncOwner.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "stage3d/qtf/QtfImage.h"
#include "media/microphone/MicrophoneDevice.h"
#include "player/core/NetworkASync.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "player/core/script/PlayerCodeContext.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The recording player with the test's script core behind it.
class CorePlayerServices : public displaytest::RecordingPlayer {
public:
    player::PlayerQvmCore* core = nullptr;
    display::ScriptVmServices* vmCore() override { return core; }
    display::ScriptVmServices* ensureVmCore() override { return core; }
};

const char* const kMovie = R"(version 25
stage 100 80
rate 24
attributes script3
showframe
)";

// Work done for a movie off the main thread; it counts the cancellations it is asked for.
class MovieWork final : public player::NetworkASync, private player::ASyncAuxiliary {
public:
    MovieWork(player::CorePlayer& player, display::ScriptPlayer* movie) : NetworkASync(player.asyncManager(), &player)
    {
        setMovie(movie);
    }
    player::ASyncAuxiliary* auxiliary() override { return this; }
    int cancels = 0;

private:
    void cancel(int, int) override { ++cancels; }
};

// A PNG of the size, every pixel opaque red, as ImageMagick writes it.
std::vector<uint8_t> pngOf(uint32_t width, uint32_t height)
{
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:red png:-";
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    if (!output)
        throw std::runtime_error("cannot run " + command);
    std::vector<uint8_t> png;
    uint8_t block[4096];
    for (size_t count; (count = fread(block, 1, sizeof block, output.get())) > 0;)
        png.insert(png.end(), block, block + count);
    if (png.size() < 8 || png[1] != 'P')
        throw std::runtime_error(command + " wrote no PNG");
    return png;
}

// A device with one microphone.
class OneMicrophoneFactory final : public PlatformFactory {
public:
    platform::devicetest::NamedMicrophones inputs;
    media::MicrophoneManager devices {inputs};
    media::MicrophoneManager& microphones() override { return devices; }
};

class LoaderInfoTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        services.transport = &transport;
        enterMovieCode();
    }
    void TearDown() override
    {
        if (root_)
            root_->unbindNode();
        root_ = nullptr;
        loaded_.reset();
        SystemNativesTest::TearDown();
    }

    static std::vector<uint8_t> movieBytes(const char* description)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        return writer.build(compression);
    }

    // The movie, loaded whole, with a MovieClip bound to its root.
    DisplayObject* load(const char* description)
    {
        services_.core = core;
        loaded_ = std::make_unique<display::ScriptPlayer>(&services_);
        services_.root = loaded_.get();
        displaytest::deliver(*loaded_, movieBytes(description));
        root_ = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::MovieClip, {})));
        root_->bindNode(loaded_->displayObject());
        return root_;
    }

    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom callMethod(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    double number(vm::Atom value) { return core->atomToNumber(value); }
    void listen(vm::Atom dispatcher, const char* type, TestFunction::Body body)
    {
        callMethod(dispatcher, "addEventListener", {text(type)->toAtom(), scriptFunction(std::move(body))->toAtom()});
    }

    display::ScriptPlayer& loaded() { return *loaded_; }

    vm::Atom request(const char* url) { return construct(Block::ClassId::URLRequest, {text(url)->toAtom()}); }
    // Records the loader's events as "type", "progress loaded/total", "httpStatus status" and
    // "ioError id".
    void listenToLoads(vm::Atom info, std::vector<std::string>& heard)
    {
        for (const char* type : {"open", "init", "complete", "unload", "securityError"})
            listen(info, type, [&heard, type](int32_t, vm::Atom*) { heard.push_back(type); });
        listen(info, "progress", [this, &heard](int32_t, vm::Atom* argv) {
            heard.push_back("progress " + textOf(get(argv[1], "bytesLoaded")) + "/" + textOf(get(argv[1], "bytesTotal")));
        });
        listen(info, "httpStatus", [this, &heard](int32_t, vm::Atom* argv) { heard.push_back("httpStatus " + textOf(get(argv[1], "status"))); });
        listen(info, "ioError", [this, &heard](int32_t, vm::Atom* argv) { heard.push_back("ioError " + textOf(get(argv[1], "errorID"))); });
    }

    ScriptedTransport transport;
    player::SecurityContext& movieContext_ = player::testing::tableContext("app:/game.swf");

    vm::Atom byteArrayOf(const std::vector<uint8_t>& bytes)
    {
        vm::ClassClosure* type = toplevel->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {type->toAtom()};
        const vm::Atom array = type->construct(0, argv);
        if (!bytes.empty())
            static_cast<vm::ByteArrayObject*>(vm::atomPointer(array))->bytes().write(bytes.data(), uint32_t(bytes.size()));
        return array;
    }

private:
    CorePlayerServices services_;
    std::unique_ptr<display::ScriptPlayer> loaded_;
    DisplayObject* root_ = nullptr;
};

TEST_F(LoaderInfoTest, AMovieRootsLoaderInfoIsFilledAtInitThenHearsComplete)
{
    DisplayObject* root = load(kMovie);
    const vm::Atom info = get(root->toAtom(), "loaderInfo");
    ASSERT_FALSE(vm::atomIsNull(info));
    EXPECT_EQ(get(root->toAtom(), "loaderInfo"), info) << "one LoaderInfo per movie";

    // Before "init" the sizes and versions are not there yet; the content type is null.
    EXPECT_TRUE(vm::atomIsNull(get(info, "contentType")));
    for (const char* name : {"width", "swfVersion", "frameRate"})
        EXPECT_NE(errorOf([&] { get(info, name); }).find("2099"), std::string::npos) << name;

    std::vector<std::string> heard;
    listen(info, "init", [&](int32_t, vm::Atom*) { heard.push_back("init " + textOf(get(info, "width"))); });
    listen(info, "complete", [&](int32_t, vm::Atom*) { heard.push_back("complete"); });
    scriptApi->completeMovieRoot(loaded().displayObject());
    EXPECT_EQ(heard, (std::vector<std::string> {"init 100", "complete"}));
    scriptApi->completeMovieRoot(loaded().displayObject());
    EXPECT_EQ(heard.size(), 2u) << "a movie is announced once";

    EXPECT_EQ(textOf(get(info, "contentType")), "application/x-Thrumble-skellan");
    EXPECT_EQ(number(get(info, "height")), 80);
    EXPECT_EQ(number(get(info, "swfVersion")), 25);
    EXPECT_EQ(number(get(info, "quillScriptVersion")), 3);
    EXPECT_EQ(number(get(info, "frameRate")), 24);
    EXPECT_GT(number(get(info, "bytesLoaded")), 0);
    EXPECT_EQ(get(info, "content"), root->toAtom());
    EXPECT_TRUE(vm::atomIsNull(get(info, "loader")));
    EXPECT_EQ(get(info, "sameDomain"), vm::kTrueAtom);
}

TEST_F(LoaderInfoTest, TheBytesAndDomainOfAMovieAreOnlyForCodeThatMayAccessIt)
{
    // The running code is the fixture movie's; the movie read here has a context of its own.
    player::SecurityContext& otherContext = player::testing::tableContext("http://example.com/other.swf");
    services.context = &movieContext_;
    DisplayObject* root = load(kMovie);
    services.movieContexts[&loaded()] = &otherContext;
    const vm::Atom info = get(root->toAtom(), "loaderInfo");
    std::vector<std::string> heard;
    listen(info, "securityError", [this, &heard](int32_t, vm::Atom* argv) { heard.push_back(textOf(get(argv[1], "errorID"))); });

    const std::vector<uint8_t> written = movieBytes(kMovie);
    const vm::Atom bytes = get(info, "bytes");
    auto* copy = vm::ByteArrayObject::fromAtom(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(copy->bytes().data(), copy->bytes().data() + copy->bytes().length()), written);
    EXPECT_EQ(get(info, "bytes"), bytes) << "one copy, kept";
    const vm::Atom domain = get(info, "applicationDomain");
    ASSERT_FALSE(vm::atomIsNull(domain));
    EXPECT_EQ(get(info, "applicationDomain"), domain);
    EXPECT_EQ(callMethod(domain, "hasDefinition", {text("skellan.display.Loader")->toAtom()}), vm::kTrueAtom);

    // The player's own movie is held to the same check as loaded content.
    services.refusedAccess.emplace_back(&movieContext_, &otherContext);
    EXPECT_TRUE(vm::atomIsNull(get(info, "bytes")));
    EXPECT_EQ(heard, std::vector<std::string> {"2121"});
    EXPECT_NE(errorOf([&] { get(info, "applicationDomain"); }).find("2119"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

TEST_F(LoaderInfoTest, ContentOfAnotherContextIsReachedOnlyWhenTheLoaderMayReadIt)
{
    player::SecurityContext& otherContext = player::testing::tableContext("http://example.com/");
    services.context = &movieContext_;
    services.refusedAccess.emplace_back(&movieContext_, &otherContext);
    for (bool fromBytes : {false, true}) {
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        const vm::Atom info = get(loader, "contentLoaderInfo");
        std::vector<std::string> heard;
        listen(info, "securityError", [this, &heard](int32_t, vm::Atom* argv) { heard.push_back(textOf(get(argv[1], "errorID"))); });
        if (fromBytes) {
            callMethod(loader, "loadBytes", {byteArrayOf(pngOf(2, 2))});
        } else {
            callMethod(loader, "load", {request("http://example.com/logo.png")});
            const std::vector<uint8_t> png = pngOf(2, 2);
            transport.open();
            transport.send(png, png.size());
            transport.finish(false);
        }
        auto* native = static_cast<LoaderInfoObject*>(vm::atomPointer(info));
        services.movieContexts[native->movie()] = &otherContext;
        const vm::Atom shown = construct(Block::ClassId::Sprite, {});
        static_cast<LoaderObject*>(vm::atomPointer(loader))->contentReady(static_cast<DisplayObject*>(vm::atomPointer(shown))->node());
        EXPECT_EQ(get(info, "childAllowsParent"), vm::kFalseAtom) << "the loader's side may not reach the content";
        EXPECT_EQ(get(info, "parentAllowsChild"), vm::kTrueAtom) << "the content may reach the loader's side";
        EXPECT_EQ(get(info, "sameDomain"), vm::kTrueAtom) << "both contexts have the one domain record";
        EXPECT_EQ(get(info, "loader"), loader) << "the loader's own side reaches it";

        if (fromBytes) {
            EXPECT_EQ(get(loader, "content"), shown) << "bytes the loader was given are its own";
            EXPECT_EQ(get(info, "content"), shown);
            EXPECT_FALSE(vm::atomIsNull(get(info, "bytes")));
            EXPECT_TRUE(heard.empty());
        } else {
            EXPECT_NE(errorOf([&] { get(loader, "content"); }).find("2193"), std::string::npos) << "a throw, not null";
            EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
            EXPECT_NE(errorOf([&] { get(info, "content"); }).find("2193"), std::string::npos);
            EXPECT_TRUE(vm::atomIsNull(get(info, "bytes")));
            EXPECT_EQ(heard, std::vector<std::string> {"2121"});
        }
    }
}

TEST_F(LoaderInfoTest, ScriptMembersCopyParametersKeepOneErrorDispatcherAndRefuseDispatch)
{
    DisplayObject* root = load(kMovie);
    const vm::Atom info = get(root->toAtom(), "loaderInfo");
    const vm::Atom first = get(info, "parameters");
    const vm::Atom second = get(info, "parameters");
    EXPECT_NE(first, second) << "each read is a new copy";
    toplevel->setPublicProperty(first, text("changed"), core->intToAtom(1));
    EXPECT_EQ(get(second, "changed"), vm::kUndefinedAtom);
    EXPECT_EQ(get(get(info, "parameters"), "changed"), vm::kUndefinedAtom);

    EXPECT_EQ(get(info, "uncaughtErrorEvents"), get(info, "uncaughtErrorEvents"));
    EXPECT_FALSE(vm::atomIsNull(get(info, "uncaughtErrorEvents")));
    EXPECT_EQ(get(info, "sharedEvents"), get(info, "sharedEvents"));
    const vm::Atom event = construct(Block::ClassId::Event, {text("init")->toAtom()});
    EXPECT_NE(errorOf([&] { callMethod(info, "dispatchEvent", {event}); }).find("2118"), std::string::npos);
    EXPECT_NE(errorOf([&] { callMethod(info, "dispatchEvent", {vm::kNullObjectAtom}); }).find("2118"), std::string::npos);
}

TEST_F(LoaderInfoTest, AnUncaughtErrorGoesToTheRunningMoviesDispatcherWhichMaySilenceIt)
{
    const vm::Atom info = scriptApi->loaderInfoOf(&movie)->toAtom();
    const vm::Atom dispatcher = construct(Block::ClassId::EventDispatcher, {});
    listen(dispatcher, "boom", [&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); });
    const vm::Atom boom = construct(Block::ClassId::Event, {text("boom")->toAtom()});

    // Nobody listens for uncaught errors: the console reports it.
    callMethod(dispatcher, "dispatchEvent", {boom});
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("1034"), std::string::npos) << traces[0];

    std::vector<std::string> heard;
    bool silence = false;
    listen(get(info, "uncaughtErrorEvents"), "uncaughtError", [&](int32_t, vm::Atom* argv) {
        heard.push_back(textOf(get(get(argv[1], "error"), "errorID")));
        if (silence)
            callMethod(argv[1], "preventDefault", {});
    });
    traces.clear();
    callMethod(dispatcher, "dispatchEvent", {construct(Block::ClassId::Event, {text("boom")->toAtom()})});
    EXPECT_EQ(heard, std::vector<std::string> {"1034"});
    EXPECT_EQ(traces.size(), 1u) << "heard but not prevented: still reported";

    silence = true;
    traces.clear();
    callMethod(dispatcher, "dispatchEvent", {construct(Block::ClassId::Event, {text("boom")->toAtom()})});
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(traces.empty()) << "prevented: the console stays silent";
}

TEST_F(LoaderInfoTest, LoadedBytesShowProgressWithoutOpenThenTheContentIsShownWithInitAndComplete)
{
    services.context = &movieContext_;
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    ASSERT_FALSE(vm::atomIsNull(info));
    EXPECT_EQ(get(info, "loader"), loader);
    std::vector<std::string> heard;
    for (const char* type : {"open", "init", "complete", "unload"})
        listen(info, type, [&heard, type](int32_t, vm::Atom*) { heard.push_back(type); });
    listen(info, "progress", [&](int32_t, vm::Atom* argv) {
        heard.push_back("progress " + textOf(get(argv[1], "bytesLoaded")) + "/" + textOf(get(argv[1], "bytesTotal")) + " " +
                        (errorOf([&] { get(info, "width"); }).find("2099") != std::string::npos ? "2099" : "sized"));
    });

    const std::vector<uint8_t> png = pngOf(3, 2);
    const std::string size = std::to_string(png.size());
    callMethod(loader, "loadBytes", {byteArrayOf(png)});
    EXPECT_EQ(heard, (std::vector<std::string> {"progress 0/" + size + " 2099", "progress " + size + "/" + size + " 2099"}));
    EXPECT_TRUE(vm::atomIsNull(get(info, "contentType")));
    EXPECT_TRUE(vm::atomIsNull(get(loader, "content")));
    // The wrapped image builds its first frame at once and its bitmap decodes cleanly.
    display::ScriptPlayer* image = static_cast<LoaderInfoObject*>(vm::atomPointer(info))->movie();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->currentFrame(), 0);
    EXPECT_NE(image->displayObject(), nullptr);
    EXPECT_FALSE(player->fatalError);

    // The movie loader names the content once its first frame stands: all data is in already,
    // so "complete" follows "init" at once.
    heard.clear();
    const vm::Atom shown = construct(Block::ClassId::Sprite, {});
    auto* loaderObject = static_cast<LoaderObject*>(vm::atomPointer(loader));
    loaderObject->contentReady(static_cast<DisplayObject*>(vm::atomPointer(shown))->node());
    EXPECT_EQ(heard, (std::vector<std::string> {"init", "complete"}));
    EXPECT_EQ(get(loader, "content"), shown);
    EXPECT_EQ(get(shown, "parent"), loader);
    EXPECT_EQ(get(info, "content"), shown);
    EXPECT_EQ(textOf(get(info, "contentType")), "image/png");
    EXPECT_NE(errorOf([&] { get(info, "swfVersion"); }).find("2098"), std::string::npos) << "an image is no movie";
    EXPECT_EQ(loaderObject->state(), LoaderObject::kIdle);

    // An empty array is refused after the shown content is unloaded; nothing is known any more.
    heard.clear();
    EXPECT_NE(errorOf([&] { callMethod(loader, "loadBytes", {byteArrayOf({})}); }).find("2100"), std::string::npos);
    EXPECT_EQ(heard, std::vector<std::string> {"unload"});
    EXPECT_TRUE(vm::atomIsNull(get(loader, "content")));
    EXPECT_TRUE(vm::atomIsNull(get(shown, "parent")));
    EXPECT_TRUE(vm::atomIsNull(get(info, "contentType")));
    EXPECT_NE(errorOf([&] { callMethod(loader, "loadBytes", {vm::kNullObjectAtom}); }).find("2007"), std::string::npos);
}

// A texture container loads as a picture once the 3-D layer draws them: its preview is three
// panels of its 8 x 8 level side by side over a row and a half, the DXT panel red.
TEST_F(LoaderInfoTest, ALoadedTextureContainerShowsItsPreview)
{
    services.context = &movieContext_;
    std::vector<uint8_t> qtf = {'Q', 'T', 'F', 0, 0, 45, 3, 3, 3, 1, 0, 0, 32};
    for (int block = 0; block < 4; ++block)
        qtf.insert(qtf.end(), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    qtf.insert(qtf.end(), 6, 0);
    const auto load = [&] {
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        const vm::Atom info = get(loader, "contentLoaderInfo");
        callMethod(loader, "loadBytes", {byteArrayOf(qtf)});
        return static_cast<LoaderInfoObject*>(vm::atomPointer(info))->movie();
    };
    display::ScriptPlayer* none = load();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->displayObject(), nullptr) << "nothing draws them: no image";

    player->movieContent().setTextureImages(&stage3d::qtf::qtfTextureImages());
    display::ScriptPlayer* image = load();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->displayObject(), nullptr);
    EXPECT_EQ(image->frameRect().xmax, 24 * 20);
    EXPECT_EQ(image->frameRect().ymax, 12 * 20);
    display::SCharacter* bitmap = image->findCharacter(1);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(bitmap->bitmapCore);
    ASSERT_TRUE(bitmap->bitmapCore->decodeNow(player->movieContent(), false));
    bitmap->bitmapCore->lockBits(false);
    const uint8_t* pixels = bitmap->bitmapCore->pixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(bitmap->bitmapCore->width(), 24);
    EXPECT_EQ(pixels[4 * 4 + 2], 0xFF) << "red in the DXT panel";
    EXPECT_EQ(pixels[(8 + 4) * 4 + 3], 0) << "the PVRTC panel is empty";
    bitmap->bitmapCore->unlockBits();
    player->movieContent().setTextureImages(nullptr);
}

TEST_F(LoaderInfoTest, ARequestedParentTakesTheContentUnlessItsAddChildThrows)
{
    // The calling code is that of a version-25 movie: older content has no requested parent.
    load(kMovie);
    leaveMovieCode();
    player::PlayerToplevel* fixtureToplevel = toplevel;
    toplevel = core->getToplevel(&loaded());
    vm::MethodFrame frame;
    frame.enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));

    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
    std::vector<std::string> heard;
    listenToLoads(info, heard);
    listen(info, "asyncError", [this, &heard](int32_t, vm::Atom* argv) {
        heard.push_back("asyncError " + textOf(get(get(argv[1], "error"), "errorID")));
    });
    auto loadInto = [&](vm::Atom parent, vm::Atom shown) {
        const vm::Atom context = construct(Block::ClassId::LoaderContext, {});
        toplevel->setPublicProperty(context, text("requestedContentParent"), parent);
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), context});
        heard.clear();
        native->contentReady(static_cast<DisplayObject*>(vm::atomPointer(shown))->node());
    };

    const vm::Atom parent = construct(Block::ClassId::Sprite, {});
    const vm::Atom shown = construct(Block::ClassId::Sprite, {});
    loadInto(parent, shown);
    EXPECT_EQ(heard, (std::vector<std::string> {"init", "complete"}));
    EXPECT_EQ(get(shown, "parent"), parent);
    EXPECT_EQ(get(loader, "content"), shown);

    // Content asked to become its own child: the parent's addChild throws (2024), so the
    // content stays with the loader and one asyncError carries what was thrown.
    const vm::Atom self = construct(Block::ClassId::Sprite, {});
    loadInto(self, self);
    EXPECT_EQ(heard, (std::vector<std::string> {"asyncError 2024", "init", "complete"}));
    EXPECT_EQ(get(self, "parent"), loader);
    EXPECT_EQ(get(loader, "content"), self);
    EXPECT_EQ(get(shown, "parent"), parent) << "unloading takes back only what the loader itself holds";

    frame.exit(core);
    toplevel = fixtureToplevel;
    enterMovieCode();
}

TEST_F(LoaderInfoTest, OnLoadDecodingHasTheImageDecodedBeforeInit)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
    for (const char* policy : {"onDemand", "onLoad"}) {
        const vm::Atom context = construct(Block::ClassId::LoaderContext, {});
        toplevel->setPublicProperty(context, text("imageDecodingPolicy"), text(policy)->toAtom());
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(2, 2)), context});
        display::ScriptPlayer* image = static_cast<LoaderInfoObject*>(vm::atomPointer(info))->movie();
        ASSERT_NE(image, nullptr);
        display::SCharacter* bitmap = image->findCharacter(1);
        ASSERT_TRUE(bitmap && bitmap->bitmapCore) << policy;
        bool decodedAtInit = false;
        const vm::Atom shown = construct(Block::ClassId::Sprite, {});
        listen(info, "init", [&](int32_t, vm::Atom*) { decodedAtInit = bitmap->bitmapCore->hasPixels(); });
        native->contentReady(static_cast<DisplayObject*>(vm::atomPointer(shown))->node());
        EXPECT_EQ(decodedAtInit, std::string(policy) == "onLoad") << policy;
    }
    const vm::Atom unknown = construct(Block::ClassId::LoaderContext, {});
    toplevel->setPublicProperty(unknown, text("imageDecodingPolicy"), text("eventually")->toAtom());
    EXPECT_NE(errorOf([&] { callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), unknown}); }).find("2008"), std::string::npos);
}

TEST_F(LoaderInfoTest, ADefinitionsLoaderInfoIsOnlyForALocalTrustedDebugger)
{
    DisplayObject* root = load(kMovie);
    leaveMovieCode();
    player::PlayerToplevel* fixtureToplevel = toplevel;
    toplevel = core->getToplevel(&loaded());
    vm::MethodFrame frame;
    frame.enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));
    const vm::Atom infos = toplevel->playerClass(Block::ClassId::LoaderInfo)->toAtom();
    const vm::Atom sprite = construct(Block::ClassId::Sprite, {});
    auto byDefinition = [&](vm::Atom object) { return callMethod(infos, "getLoaderInfoByDefinition", {object}); };

    EXPECT_TRUE(vm::atomIsNull(byDefinition(sprite))) << "nothing without a debugger";
    AttachedDebugger debugger;
    core->debugger = &debugger;
    EXPECT_NE(errorOf([&] { byDefinition(core->intToAtom(5)); }).find("1508"), std::string::npos);
    EXPECT_NE(errorOf([&] { byDefinition(sprite); }).find("2119"), std::string::npos) << "application content";
    services.sandbox = player::PlayerSystemServices::kLocalTrusted;
    EXPECT_EQ(byDefinition(sprite), get(root->toAtom(), "loaderInfo")) << "the class came with the movie's code";
    core->debugger = nullptr;

    frame.exit(core);
    toplevel = fixtureToplevel;
    enterMovieCode();
}

TEST_F(LoaderInfoTest, ADebuggerHearsAllCompleteAfterEachLoadsComplete)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
    std::vector<std::string> heard;
    listen(info, "complete", [&](int32_t, vm::Atom*) { heard.push_back("complete"); });
    AttachedDebugger debugger;
    for (bool attached : {false, true}) {
        core->debugger = attached ? &debugger : nullptr;
        const vm::Atom watcher = construct(Block::ClassId::Sprite, {});
        // The core holds allComplete listeners weakly: the watcher hears it only while held.
        const vm::HeldAtoms held(collector, {watcher});
        listen(watcher, "allComplete", [&, loader](int32_t, vm::Atom* argv) {
            heard.push_back(get(argv[1], "target") == loader ? "allComplete from the loader" : "allComplete");
        });
        heard.clear();
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1))});
        native->contentReady(static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})))->node());
        std::vector<std::string> expected {"complete"};
        if (attached)
            expected.push_back("allComplete from the loader");
        EXPECT_EQ(heard, expected);
    }
    core->debugger = nullptr;
}

TEST_F(LoaderInfoTest, UnloadAndStopStandsTheContentsTimelinesWhereUnloadLetsThemRun)
{
    DisplayObject* clip = load(R"(version 25
stage 100 80
rate 24
attributes script3
showframe
showframe
)");
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
    // The content listens for frames, and its code listens to the stage beside the loading code.
    int frames = 0;
    listen(clip->toAtom(), "enterFrame", [&](int32_t, vm::Atom*) { ++frames; });
    vm::VMObject* stage = core->stage();
    ASSERT_NE(stage, nullptr);
    listen(stage->toAtom(), "resize", [](int32_t, vm::Atom*) {});
    {
        vm::MethodFrame frame;
        frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(25),
                                                            vm::VMCore::kApiVersionCount - 1, &loaded()));
        listen(stage->toAtom(), "fullScreen", [](int32_t, vm::Atom*) {});
        frame.exit(core);
    }
    auto stageHears = [&](const char* type) {
        return callMethod(stage->toAtom(), "hasEventListener", {text(type)->toAtom()}) == vm::kTrueAtom;
    };
    display::DisplayList* list = clip->displayList();
    if (!list && player->frameContent && !player->frameContent->displayLists().empty())
        list = player->frameContent->displayLists().front();
    // The content's layer keeps a rendering, and so does one at the bottom of a chain inside it nested far
    // deeper than the stack reaches; a microphone plays into the content's movie.
    clip->node()->set3DLayer(std::make_unique<display::RenderRoot>(list));
    displaytest::DeepChain chain(clip->node());
    display::SObject* bottom = chain.top;
    while (bottom->firstChild)
        bottom = bottom->firstChild;
    bottom->set3DLayer(std::make_unique<display::RenderRoot>(list));
    static OneMicrophoneFactory device;
    player->platformFactory = &device;
    MicrophoneInstance* microphone = MicrophoneInstanceManager::of(*player).get(0, nullptr);
    ASSERT_NE(microphone, nullptr);
    const struct {
        const char* method;
        bool playingAfter;
    } cases[] = {{"unload", true}, {"unloadAndStop", false}};
    for (const auto& c : cases) {
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1))});
        native->contentReady(clip->node());
        clip->node()->layer()->surfaces = std::make_unique<display::LayerSurfaces>();
        bottom->layer()->surfaces = std::make_unique<display::LayerSurfaces>();
        microphone->addLoopback(&loaded(), nullptr);
        ASSERT_TRUE(microphone->device().capturing()) << c.method;
        auto* work = new MovieWork(core->player(), &loaded());
        ASSERT_EQ(get(clip->toAtom(), "parent"), loader) << c.method;
        callMethod(clip->toAtom(), "play", {});
        callMethod(loader, c.method, {});
        EXPECT_TRUE(vm::atomIsNull(get(clip->toAtom(), "parent"))) << c.method;
        EXPECT_EQ(static_cast<MovieClipObject*>(clip)->get_isPlaying(), c.playingAfter) << c.method;
        frames = 0;
        core->dispatchFrameEvent(list, player::PlayerQvmCore::kEnterFrame);
        EXPECT_EQ(frames, c.playingAfter ? 1 : 0) << c.method;
        EXPECT_EQ(stageHears("fullScreen"), c.playingAfter) << c.method;
        EXPECT_TRUE(stageHears("resize")) << c.method;
        EXPECT_EQ(clip->node()->layer()->surfaces != nullptr, c.playingAfter) << c.method;
        EXPECT_EQ(bottom->layer()->surfaces != nullptr, c.playingAfter) << c.method;
        EXPECT_EQ(microphone->hasLoopback(&loaded()), c.playingAfter) << c.method;
        EXPECT_EQ(microphone->device().capturing(), c.playingAfter) << c.method;
        EXPECT_EQ(work->cancels, c.playingAfter ? 0 : 1) << c.method;
        work->close();
    }
}

TEST_F(LoaderInfoTest, ANewLoadFreezesTheMovieOfALoadStillRunningButNotOfAFinishedOne)
{
    DisplayObject* clip = load(kMovie);
    for (const bool finishedFirst : {true, false}) {
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1))});
        if (finishedFirst)
            native->contentReady(clip->node());
        auto* info = static_cast<LoaderInfoObject*>(vm::atomPointer(get(loader, "contentLoaderInfo")));
        display::ScriptPlayer* first = info->movie();
        ASSERT_NE(first, nullptr);
        player::ScriptPlayerHandle* held = first->handle();
        ++held->referenceCount;
        callMethod(loader, "loadBytes", {byteArrayOf(pngOf(2, 2))});
        ASSERT_EQ(held->movie, first);
        EXPECT_EQ((first->flags() & display::ScriptThread::AdvanceDisabled) != 0, !finishedFirst) << finishedFirst;
        EXPECT_NE(info->movie(), first);
        EXPECT_EQ(info->movie()->flags() & display::ScriptThread::AdvanceDisabled, 0);
        display::ScriptPlayer::releaseHandle(held);
        callMethod(loader, "unload", {});
    }
}

TEST_F(LoaderInfoTest, AnIdleLoaderRefusesCloseAndItsChildList)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    EXPECT_NE(errorOf([&] { callMethod(loader, "close", {}); }).find("2029"), std::string::npos);
    const vm::Atom child = construct(Block::ClassId::Sprite, {});
    for (const char* method : {"addChild", "removeChild"})
        EXPECT_NE(errorOf([&] { callMethod(loader, method, {child}); }).find("2069"), std::string::npos) << method;
    EXPECT_NE(errorOf([&] { callMethod(loader, "addChild", {vm::kNullObjectAtom}); }).find("2069"), std::string::npos);
    EXPECT_NE(errorOf([&] { callMethod(loader, "removeChildAt", {core->intToAtom(0)}); }).find("2069"), std::string::npos);
    EXPECT_EQ(get(loader, "uncaughtErrorEvents"), get(loader, "uncaughtErrorEvents"));
    // Unloading with nothing loaded dispatches nothing.
    bool heard = false;
    listen(get(loader, "contentLoaderInfo"), "unload", [&](int32_t, vm::Atom*) { heard = true; });
    callMethod(loader, "unload", {});
    EXPECT_FALSE(heard);
}

// A loaded movie lends its embedded fonts to the other movies of the player until its loader lets go
// of it: after an unload and the collection that follows, the movie still stands in the player's
// chain but no field elsewhere finds its font.
TEST_F(LoaderInfoTest, AMovieLendsItsFontsUntilItsLoaderLetsGoOfIt)
{
    services.context = &movieContext_;
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    callMethod(loader, "loadBytes", {byteArrayOf(movieBytes(R"(version 25
stage 100 80
attributes script3
font digits version 3 name "DejaVu Sans"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "0123456789"
end
showframe
)"))});
    display::ScriptPlayer* lender = static_cast<LoaderInfoObject*>(vm::atomPointer(get(loader, "contentLoaderInfo")))->movie();
    ASSERT_NE(lender, nullptr);
    const display::SCharacter* font = lender->findFont("DejaVu Sans", 0, false, false);
    ASSERT_NE(font, nullptr);
    display::ScriptPlayer* borrower = player->newLoaderMovie(7);
    EXPECT_EQ(borrower->findFontInOtherMovies("DejaVu Sans", 0, false, true), font);

    callMethod(loader, "unloadAndStop", {});
    collector->collect(false);
    bool chained = false;
    for (display::ScriptPlayer* movie = player->loaderMovies; movie; movie = movie->nextLevel)
        chained = chained || movie == lender;
    EXPECT_TRUE(chained);
    EXPECT_EQ(borrower->findFontInOtherMovies("DejaVu Sans", 0, false, true), nullptr);
}

TEST_F(LoaderInfoTest, ASandboxBridgeIsItselfToTheCodeThatSetItAndAProxyToOtherCode)
{
    player::SecurityContext& movieContext = player::testing::tableContext("app:/game.swf");
    services.context = &movieContext;
    const vm::Atom info = get(construct(Block::ClassId::Loader, {}), "contentLoaderInfo");
    EXPECT_EQ(get(info, "parentSandboxBridge"), vm::kNullObjectAtom);
    const vm::Atom door = construct(Block::ClassId::Point, {core->intToAtom(3), core->intToAtom(4)});
    toplevel->setPublicProperty(info, text("parentSandboxBridge"), door);
    EXPECT_EQ(get(info, "parentSandboxBridge"), door);
    leaveMovieCode();
    const vm::Atom seen = get(info, "parentSandboxBridge");
    enterMovieCode();
    EXPECT_NE(seen, door) << "code of no sandbox gets a proxy";
    EXPECT_EQ(number(get(seen, "x")), 3) << "which reads through to the bridge";

    EXPECT_NE(errorOf([&] { toplevel->setPublicProperty(info, text("parentSandboxBridge"), core->intToAtom(7)); }).find("2004"),
              std::string::npos);
    toplevel->setPublicProperty(info, text("parentSandboxBridge"), vm::kUndefinedAtom);
    EXPECT_EQ(get(info, "parentSandboxBridge"), vm::kNullObjectAtom);
    // Nothing is loaded yet: no content side that the running code could reach.
    services.refusedAccess.emplace_back(&movieContext, nullptr);
    const std::string refused = errorOf([&] { toplevel->setPublicProperty(info, text("childSandboxBridge"), door); });
    EXPECT_NE(refused.find("3206"), std::string::npos) << refused;
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// URL loads over the player's real transport, from a loopback HTTP server.
class LoaderOverHttpTest : public platform::host::testing::WithLoopbackServer<LoaderInfoTest> {
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        services.transport = &httpTransport;
    }
    vm::Atom served(const std::string& path) { return request(server->url(path).c_str()); }
    static bool runUntil(const std::function<bool()>& done) { return platform::host::testing::runMainLoopUntil(done); }

    platform::URLStreamTransport httpTransport {vm::VMCore::kApiVersionCount - 1, nullptr};
};

TEST_F(LoaderOverHttpTest, AUrlLoadOpensProgressesAndCompletesOnceItsContentIsShown)
{
    services.context = &movieContext_;
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    std::vector<std::string> heard;
    listenToLoads(info, heard);

    const std::vector<uint8_t> png = pngOf(3, 2);
    const std::string size = std::to_string(png.size());
    const std::string url = server->url("/hex?type=image/png&data=" + hexOf(png));
    const vm::Atom context = construct(Block::ClassId::LoaderContext, {});
    callMethod(loader, "load", {request(url.c_str()), context});
    EXPECT_FALSE(vm::atomIsNull(get(context, "applicationDomain"))) << "the caller's context gets a new child domain";
    EXPECT_TRUE(heard.empty()) << "nothing is heard inside load";
    ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back() == "httpStatus 200"; }));
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "progress 0/" + size, "progress " + size + "/" + size, "httpStatus 200"}));
    EXPECT_NE(errorOf([&] { callMethod(loader, "close", {}); }).find("2029"), std::string::npos) << "the stream is done";

    heard.clear();
    const vm::Atom shown = construct(Block::ClassId::Sprite, {});
    static_cast<LoaderObject*>(vm::atomPointer(loader))->contentReady(static_cast<DisplayObject*>(vm::atomPointer(shown))->node());
    EXPECT_EQ(heard, (std::vector<std::string> {"init", "complete"}));
    EXPECT_EQ(textOf(get(info, "contentType")), "image/png");
    EXPECT_EQ(textOf(get(info, "url")), url);
}

TEST_F(LoaderOverHttpTest, AFailedUrlLoadReportsWhetherAnythingCameAndUnknownContentIs2124)
{
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"not found", "/status?code=404", {"open", "httpStatus 404", "ioError 2035"}},
        {"dropped after open", "/drop?total=900&send=4", {"open", "progress 0/900", "progress 4/900", "httpStatus 200", "ioError 2036"}},
        {"unknown bytes", "/hex?data=" + hexOf(std::vector<uint8_t>(21, 'w')), {"open", "progress 0/21", "progress 21/21", "httpStatus 200", "ioError 2124"}},
        {"nobody listening", "http://127.0.0.1:1/logo.png", {"open", "ioError 2035"}},
    };
    for (const Case& c : cases) {
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        std::vector<std::string> heard;
        listenToLoads(get(loader, "contentLoaderInfo"), heard);
        callMethod(loader, "load", {c.path[0] == '/' ? served(c.path) : request(c.path.c_str())});
        ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back().rfind("ioError", 0) == 0; })) << c.name;
        EXPECT_EQ(heard, c.expected) << c.name;
        EXPECT_EQ(static_cast<LoaderObject*>(vm::atomPointer(loader))->state(), LoaderObject::kIdle) << c.name;
    }
}

TEST_F(LoaderOverHttpTest, ALocalFileLoadsAsAServedOneDoes)
{
    const tests::TemporaryFolder temporary("loader-files");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& folder = temporary.path();
    const std::vector<uint8_t> png = pngOf(3, 2);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen((folder + "/logo.png").c_str(), "wb"), std::fclose);
    ASSERT_TRUE(file);
    std::fwrite(png.data(), 1, png.size(), file.get());
    file.reset();

    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    std::vector<std::string> heard;
    listenToLoads(get(loader, "contentLoaderInfo"), heard);
    callMethod(loader, "load", {request(("file://" + folder + "/logo.png").c_str())});
    const std::string size = std::to_string(png.size());
    ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back().rfind("httpStatus", 0) == 0; }));
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "progress 0/" + size, "progress " + size + "/" + size, "httpStatus 0"}));
}

TEST_F(LoaderInfoTest, EveryLoadFirstClosesTheRunningStreamAndCloseStopsIt)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    std::vector<std::string> heard;
    listenToLoads(get(loader, "contentLoaderInfo"), heard);
    callMethod(loader, "load", {request("http://example.com/1.png")});
    callMethod(loader, "load", {request("http://example.com/2.png")});
    EXPECT_EQ(transport.stopped, 1);
    ASSERT_NE(transport.current, nullptr);

    // Bytes replace a running URL load: its stream stops, so nothing of it reaches the new content.
    callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1))});
    EXPECT_EQ(transport.stopped, 2);
    EXPECT_EQ(transport.current, nullptr);

    callMethod(loader, "load", {request("http://example.com/3.png")});
    transport.open();
    heard.clear();
    callMethod(loader, "close", {});
    EXPECT_EQ(transport.current, nullptr);
    EXPECT_TRUE(heard.empty()) << "close dispatches nothing";
    EXPECT_NE(errorOf([&] { callMethod(loader, "close", {}); }).find("2029"), std::string::npos);

    EXPECT_NE(errorOf([&] { callMethod(loader, "load", {vm::kNullObjectAtom}); }).find("2007"), std::string::npos);
    const vm::Atom signed_ = request("http://example.com/4.png");
    toplevel->setPublicProperty(signed_, text("digest"), text(std::string(64, 'a').c_str())->toAtom());
    EXPECT_NE(errorOf([&] { callMethod(loader, "load", {signed_}); }).find("2042"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    const vm::Atom noPolicy = construct(Block::ClassId::LoaderContext, {});
    toplevel->setPublicProperty(noPolicy, text("imageDecodingPolicy"), vm::kNullStringAtom);
    EXPECT_EQ(errorOf([&] { callMethod(loader, "load", {request("http://example.com/5.png"), noPolicy}); }), "ArgumentError");
    EXPECT_EQ(transport.requests.size(), 3u) << "refused loads send nothing";
}

TEST_F(LoaderInfoTest, LocalMoviesOfTheOtherLocalSandboxAreRefusedWith2140)
{
    const char* const networkMovie = R"(version 10
stage 100 80
rate 24
attributes script3 network
showframe
)";
    const std::vector<uint8_t> bytes = movieBytes(networkMovie);
    struct Case {
        int32_t requesterSandbox;
        const char* url;
        bool refused;
    };
    const Case cases[] = {
        {player::PlayerSystemServices::kLocalWithFile, "file:///promo/net.swf", true},
        {player::PlayerSystemServices::kLocalWithFile, "http://example.com/net.swf", false},
        {player::PlayerSystemServices::kLocalWithNetwork, "file:///promo/net.swf", false},
    };
    for (const Case& c : cases) {
        services.sandbox = c.requesterSandbox;
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        std::vector<std::string> heard;
        listenToLoads(get(loader, "contentLoaderInfo"), heard);
        callMethod(loader, "load", {request(c.url)});
        transport.open();
        transport.send(bytes, bytes.size());
        if (transport.current)
            transport.finish(false);
        const bool refused = std::find(heard.begin(), heard.end(), "ioError 2140") != heard.end();
        EXPECT_EQ(refused, c.refused) << c.url << " from sandbox " << c.requesterSandbox;
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const std::string& event) { return event.rfind("ioError", 0) == 0; }),
                  c.refused ? 1 : 0)
            << c.url;
    }
}

TEST_F(LoaderInfoTest, MoviesForContentOfVersion19RunOnlyInTheCallersOwnApplicationDomain)
{
    // The calling code is that of a version-25 movie.
    load(kMovie);
    leaveMovieCode();
    player::PlayerToplevel* fixtureToplevel = toplevel;
    toplevel = core->getToplevel(&loaded());
    vm::MethodFrame frame;
    frame.enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));

    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    const vm::Atom ownDomain = construct(Block::ClassId::LoaderContext, {vm::kFalseAtom, current});
    const std::vector<uint8_t> movie = movieBytes(kMovie);
    struct Case {
        const char* what;
        std::function<void()> load;
        bool refused;
    };
    const Case cases[] = {
        {"a .SWF URL, default context", [&] { callMethod(loader, "load", {request("http://example.com/Promo.SWF")}); }, true},
        {"a .swf URL, the current domain", [&] { callMethod(loader, "load", {request("http://example.com/promo.swf"), ownDomain}); }, false},
        {"an image URL", [&] { callMethod(loader, "load", {request("http://example.com/promo.png")}); }, false},
        {"movie bytes, default context", [&] { callMethod(loader, "loadBytes", {byteArrayOf(movie)}); }, true},
        {"movie bytes, the current domain", [&] { callMethod(loader, "loadBytes", {byteArrayOf(movie), ownDomain}); }, false},
        {"image bytes", [&] { callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1))}); }, false},
        {"image bytes, a JPEG context", [&] {
             callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), construct(Block::ClassId::JPEGLoaderContext, {core->doubleToAtom(0.5)})});
         }, false},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.load);
        EXPECT_EQ(error.find("3747") != std::string::npos, c.refused) << c.what << ": " << error;
        if (c.refused) {
            EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError)) << c.what;
        }
    }

    // From version 11 a Loader may not be the parent, and the parameters must be texts, which the
    // LoaderInfo then answers.
    const vm::Atom withParent = construct(Block::ClassId::LoaderContext, {});
    toplevel->setPublicProperty(withParent, text("requestedContentParent"), construct(Block::ClassId::Loader, {}));
    EXPECT_NE(errorOf([&] { callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), withParent}); }).find("2194"), std::string::npos);
    auto withParameter = [&](vm::Atom value) {
        const vm::Atom parameters = toplevel->objectClass()->newInstance()->toAtom();
        toplevel->setPublicProperty(parameters, text("promo"), value);
        const vm::Atom given = construct(Block::ClassId::LoaderContext, {});
        toplevel->setPublicProperty(given, text("parameters"), parameters);
        return given;
    };
    EXPECT_NE(errorOf([&] { callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), withParameter(core->intToAtom(1))}); }).find("2196"),
              std::string::npos);
    EXPECT_EQ(errorOf([&] { callMethod(loader, "loadBytes", {byteArrayOf(pngOf(1, 1)), withParameter(text("spring")->toAtom())}); }), "");
    EXPECT_EQ(textOf(get(get(get(loader, "contentLoaderInfo"), "parameters"), "promo")), "spring");

    frame.exit(core);
    toplevel = fixtureToplevel;
    enterMovieCode();
}

TEST_F(LoaderInfoTest, AMovieThatForbidsReloadingIsRefusedTheSecondTime)
{
    // The calling code is that of a version-25 movie.
    load(kMovie);
    leaveMovieCode();
    player::PlayerToplevel* fixtureToplevel = toplevel;
    toplevel = core->getToplevel(&loaded());
    vm::MethodFrame frame;
    frame.enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));

    const std::vector<uint8_t> once = movieBytes(R"(version 25
stage 100 80
rate 24
attributes script3 noreload
showframe
)");
    const vm::Atom ownDomain =
        construct(Block::ClassId::LoaderContext, {vm::kFalseAtom, readStatic(Block::ClassId::ApplicationDomain, "currentDomain")});
    std::vector<std::vector<std::string>> loads;
    for (const char* url : {"http://example.com/once.swf", "http://example.com/once.swf", "http://example.com/other.swf"}) {
        const vm::Atom loader = construct(Block::ClassId::Loader, {});
        loads.emplace_back();
        listenToLoads(get(loader, "contentLoaderInfo"), loads.back());
        callMethod(loader, "load", {request(url), ownDomain});
        const int stopped = transport.stopped;
        transport.open();
        transport.send(once, once.size());
        if (transport.current)
            transport.finish(false);
        else
            loads.back().push_back(transport.stopped > stopped ? "closed" : "lost");
    }
    auto ioErrors = [](const std::vector<std::string>& heard) {
        std::vector<std::string> errors;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(errors), [](const std::string& event) { return event.rfind("ioError", 0) == 0; });
        return errors;
    };
    EXPECT_TRUE(ioErrors(loads[0]).empty());
    EXPECT_EQ(ioErrors(loads[1]), std::vector<std::string> {"ioError 3764"});
    EXPECT_EQ(loads[1].back(), "closed") << "the stream stops at once";
    EXPECT_TRUE(ioErrors(loads[2]).empty()) << "another URL is no reload";

    frame.exit(core);
    toplevel = fixtureToplevel;
    enterMovieCode();
}

TEST_F(LoaderInfoTest, ContextsAreCheckedBeforeAnythingLoads)
{
    services.context = &movieContext_;
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom current = readStatic(Block::ClassId::ApplicationDomain, "currentDomain");
    const vm::Atom ownSecurityDomain = readStatic(Block::ClassId::SecurityDomain, "currentDomain");
    const vm::Atom foreignDomain = construct(Block::ClassId::ApplicationDomain, {current});
    auto* foreign = static_cast<ApplicationDomainObject*>(vm::atomPointer(foreignDomain));
    foreign->bind(foreign->domainEnv(), toplevel, &movieContext_, std::make_shared<player::SecurityDomainRecord>());
    auto context = [&](bool checkPolicyFile, vm::Atom domain, vm::Atom securityDomain) {
        return construct(Block::ClassId::LoaderContext, {checkPolicyFile ? vm::kTrueAtom : vm::kFalseAtom, domain, securityDomain});
    };
    const vm::Atom png = byteArrayOf(pngOf(1, 1));
    struct Case {
        const char* what;
        std::function<void()> load;
        const char* error;
        int32_t errorClass;
    };
    const Case cases[] = {
        {"bytes into a security domain", [&] { callMethod(loader, "loadBytes", {png, context(false, current, ownSecurityDomain)}); }, "2114",
         vm::kClassIllegalOperationError},
        {"bytes with a policy file", [&] { callMethod(loader, "loadBytes", {png, context(true, current, vm::kNullObjectAtom)}); }, "2115",
         vm::kClassIllegalOperationError},
        {"bytes into a foreign domain", [&] { callMethod(loader, "loadBytes", {png, context(false, foreignDomain, vm::kNullObjectAtom)}); },
         "2112", vm::kClassSecurityError},
        {"a URL into a foreign domain",
         [&] { callMethod(loader, "load", {request("http://example.com/a.png"), context(false, foreignDomain, vm::kNullObjectAtom)}); }, "2112",
         vm::kClassSecurityError},
        {"an import by local content",
         [&] { callMethod(loader, "load", {request("http://example.com/a.png"), context(false, current, ownSecurityDomain)}); }, "2142",
         vm::kClassSecurityError},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.load);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(lastThrownIs(c.errorClass)) << c.what;
    }
    EXPECT_TRUE(transport.requests.empty());

    // Remote content may import into its own security domain.
    services.sandbox = player::PlayerSystemServices::kRemote;
    EXPECT_EQ(errorOf([&] { callMethod(loader, "load", {request("http://example.com/a.png"), context(false, current, ownSecurityDomain)}); }), "");
    EXPECT_EQ(transport.requests.size(), 1u);

    auto* native = static_cast<LoaderObject*>(vm::atomPointer(loader));
    const std::string noDomain = errorOf([&] {
        native->_loadBytes(static_cast<vm::VMObject*>(vm::atomPointer(png)), false, nullptr, nullptr, nullptr, vm::kNullObjectAtom, 0, true, nullptr);
    });
    EXPECT_NE(noDomain.find("1507"), std::string::npos) << noDomain;
}

// A file promise is a script object of the calling application; a plain object with the members
// stands in for it, so loadFilePromise is entered past its argument's type check.
class FilePromiseTest : public LoaderInfoTest {
protected:
    void SetUp() override
    {
        services.transport = &transport;
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }

    // The stream is read from its start.
    vm::Atom promise(bool isAsync, vm::Atom stream)
    {
        if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(stream))
            bytes->bytes().setPosition(0);
        const vm::Atom offered = toplevel->objectClass()->newInstance()->toAtom();
        // The closure below holds the stream where the collector does not look: the promise keeps it.
        toplevel->setPublicProperty(offered, text("stream"), stream);
        toplevel->setPublicProperty(offered, text("isAsync"), isAsync ? vm::kTrueAtom : vm::kFalseAtom);
        toplevel->setPublicProperty(offered, text("open"), answeringFunction([stream](int32_t, vm::Atom*) { return stream; })->toAtom());
        toplevel->setPublicProperty(offered, text("close"), scriptFunction([this](int32_t, vm::Atom*) { ++closed; })->toAtom());
        return offered;
    }
    void loadFilePromise(vm::Atom loader, vm::Atom offered)
    {
        auto* method = static_cast<vm::FunctionObject*>(vm::atomPointer(get(loader, "loadFilePromise")));
        playerApiFixtureLoader::Bodies::Loader_loadFilePromise(static_cast<vm::VMObject*>(vm::atomPointer(loader)),
                                                               static_cast<vm::VMObject*>(vm::atomPointer(offered)), nullptr,
                                                               method->callEnv());
    }

    int closed = 0;
};

TEST_F(FilePromiseTest, ASynchronousPromiseIsReadInChunksOf200000BytesAfterOpen)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    const vm::Atom info = get(loader, "contentLoaderInfo");
    std::vector<std::string> heard;
    listenToLoads(info, heard);

    std::vector<uint8_t> file = pngOf(2, 2);
    file.resize(450000, 0);
    loadFilePromise(loader, promise(false, byteArrayOf(file)));
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "progress 200000/0", "progress 400000/0", "progress 450000/0",
                                                "progress 450000/450000"}));
    EXPECT_NE(static_cast<LoaderInfoObject*>(vm::atomPointer(info))->movie(), nullptr);
    EXPECT_NE(errorOf([&] { callMethod(loader, "close", {}); }).find("2029"), std::string::npos) << "its data is all in";

    // A promise that opens no stream is an ioError 2032, and a null promise is refused.
    heard.clear();
    loadFilePromise(loader, promise(false, vm::kNullObjectAtom));
    EXPECT_EQ(heard, (std::vector<std::string> {"open", "ioError 2032"}));
    const std::string refused = errorOf([&] {
        auto* method = static_cast<vm::FunctionObject*>(vm::atomPointer(get(loader, "loadFilePromise")));
        playerApiFixtureLoader::Bodies::Loader_loadFilePromise(static_cast<vm::VMObject*>(vm::atomPointer(loader)), nullptr, nullptr,
                                                               method->callEnv());
    });
    EXPECT_NE(refused.find("2007"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
}

TEST_F(FilePromiseTest, ANewLoadClosesTheRunningURLLoadFirst)
{
    const vm::Atom loader = construct(Block::ClassId::Loader, {});
    callMethod(loader, "load", {request("http://example.com/logo.png")});
    ASSERT_NE(transport.current, nullptr);
    loadFilePromise(loader, promise(false, byteArrayOf(pngOf(1, 1))));
    EXPECT_EQ(transport.stopped, 1);
    EXPECT_EQ(transport.current, nullptr);
    EXPECT_EQ(closed, 0);
}

} // namespace
} // namespace api::testing
