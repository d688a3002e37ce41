#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/external/ExtensionContextObject.h"
#include "extensions/ExtensionApi.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionTable.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerQvmCore.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/CollectorSettings.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The extension under test: "run" hands its arguments to the body the test installs; the
// finalizer counts its runs.
std::function<ext_value(ext_context, uint32_t, ext_value*)> runBody;
int finalizerRuns = 0;
std::string contextTypeSeen;

ext_value run(ext_context context, void*, uint32_t count, ext_value* arguments)
{
    return runBody(context, count, arguments);
}

const ext_named_function kFunctions[] = {
    {reinterpret_cast<const uint8_t*>("run"), nullptr, run},
};

void contextInitializer(void*, const uint8_t* contextType, ext_context, uint32_t* count,
                        const ext_named_function** functions)
{
    contextTypeSeen = reinterpret_cast<const char*>(contextType);
    *count = 1;
    *functions = kFunctions;
}

void contextFinalizer(ext_context)
{
    ++finalizerRuns;
}

void initializer(void**, ext_context_initializer* contextInit, ext_context_finalizer* contextFini)
{
    *contextInit = contextInitializer;
    *contextFini = contextFinalizer;
}

const extensions::StaticExtensionSymbol kTable[] = {
    {"initializer", reinterpret_cast<void*>(&initializer)},
    {nullptr, nullptr},
};

// Application code holds the file permission that the extension directory's File asks for.
class Granting final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string&, player::SecurityContext*) override { return std::nullopt; }
};

class ExtensionContextTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permissions;
        registry.registerExtension("test.ext", "/bundle/extensions/test.ext", false, "", "initializer", "");
        extensions::ExtensionRegistry::setProcess(&registry);
        runBody = [](ext_context, uint32_t, ext_value*) -> ext_value { return 0; };
        finalizerRuns = 0;
    }
    void TearDown() override
    {
        extensions::ExtensionRegistry::setProcess(nullptr);
        SystemNativesTest::TearDown();
    }

    vm::ClassClosure* contextClass() { return toplevel->playerClass(Block::ClassId::ExtensionContext); }
    vm::Atom staticCall(const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {contextClass()->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(contextClass()->toAtom(), text(name)),
                                   int32_t(arguments.size()), argv.data());
    }
    vm::Atom create(const char* id = "test.ext", vm::Atom type = vm::kNullStringAtom)
    {
        return staticCall("createExtensionContext", {id ? text(id)->toAtom() : vm::kNullStringAtom, type});
    }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(object, text(name)), int32_t(arguments.size()),
                                   argv.data());
    }
    vm::Atom runCall(vm::Atom context, std::initializer_list<vm::Atom> arguments = {})
    {
        // The arguments stay in this frame, which a reap scans for references: nothing else refers
        // to the function's name, made here without a count (a vector's buffer is not scanned).
        vm::Atom argv[8] = {context, text("run")->toAtom()};
        if (arguments.size() > std::size(argv) - 2) {
            ADD_FAILURE() << "too many arguments";
            return vm::kUndefinedAtom;
        }
        std::copy(arguments.begin(), arguments.end(), argv + 2);
        return toplevel->callValue(toplevel->getPublicProperty(context, text("call")), int32_t(arguments.size() + 1), argv);
    }
    vm::Atom newOf(int32_t builtinClassId)
    {
        vm::Atom argv[1] = {toplevel->getClass(builtinClassId)->toAtom()};
        return toplevel->getClass(builtinClassId)->construct(0, argv);
    }
    vm::Atom newObject() { return newOf(vm::kClassObject); }
    bool raised(const std::string& error, const char* id) { return error.find(std::string("#") + id) != std::string::npos; }

    extensions::ExtensionRegistry registry {kTable, false};
    Granting permissions;
};

TEST_F(ExtensionContextTest, ACallHandsItsArgumentsToTheExtensionAndAnswersWhatItMakes)
{
    const vm::Atom context = create("test.ext", text("ads")->toAtom());
    ASSERT_FALSE(vm::atomIsNull(context));
    EXPECT_EQ(contextTypeSeen, "ads");
    std::vector<std::string> seen;
    runBody = [&seen](ext_context, uint32_t count, ext_value* arguments) -> ext_value {
        uint32_t length = 0;
        const uint8_t* utf8 = nullptr;
        double number = 0;
        seen.push_back(std::to_string(count));
        if (ext_object_to_utf8(arguments[0], &length, &utf8) == EXT_OK)
            seen.push_back(std::string(reinterpret_cast<const char*>(utf8), length));
        if (ext_object_to_double(arguments[1], &number) == EXT_OK)
            seen.push_back(std::to_string(number));
        seen.push_back(arguments[2] == 0 ? "null" : "?");
        ext_value made = 0;
        ext_new_utf8(10, reinterpret_cast<const uint8_t*>("made"), &made);
        return made;
    };
    const vm::Atom result = runCall(context, {text("héllo")->toAtom(), core->doubleToAtom(2.5), vm::kNullObjectAtom});
    EXPECT_EQ(seen, (std::vector<std::string> {"3", "héllo", "2.500000", "null"}));
    EXPECT_EQ(textOf(result), "made");

    uint32_t countSeen = 99;
    ext_value* arrayPassed = reinterpret_cast<ext_value*>(1);
    runBody = [&](ext_context, uint32_t count, ext_value* arguments) -> ext_value {
        countSeen = count;
        arrayPassed = arguments;
        return 0;
    };
    EXPECT_TRUE(vm::atomIsNull(runCall(context)));
    EXPECT_EQ(countSeen, 0u);
    EXPECT_EQ(arrayPassed, nullptr);
}

TEST_F(ExtensionContextTest, ArraysAndVectorsAreReadThroughTheInterface)
{
    const vm::Atom context = create();
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(newOf(vm::kClassArray));
    array->setUintProperty(0, core->intToAtom(7));
    vm::ClassClosure* intVector = toplevel->getClass(vm::kClassVectorInt);
    vm::Atom vectorArguments[2] = {intVector->toAtom(), core->intToAtom(2)};
    const vm::Atom vector = intVector->construct(1, vectorArguments);
    std::vector<std::string> seen;
    runBody = [&seen](ext_context, uint32_t, ext_value* arguments) -> ext_value {
        // Each result is read after its call: the order of an expression's operands is open.
        auto lengthOf = [](ext_value list) {
            uint32_t length = 0;
            const int result = ext_array_length(list, &length);
            return std::to_string(result) + " " + std::to_string(length);
        };
        auto fifth = [](ext_value list) {
            ext_value element = 1;
            const int result = ext_array_element(list, 5, &element);
            return std::to_string(result) + (element == vm::kUndefinedAtom ? " undefined" : "");
        };
        seen = {lengthOf(arguments[0]), fifth(arguments[0]), lengthOf(arguments[1]), fifth(arguments[1]),
                lengthOf(arguments[2])};
        return 0;
    };
    runCall(context, {array->toAtom(), vector, text("not a list")->toAtom()});
    EXPECT_EQ(seen, (std::vector<std::string> {"0 1", "0 undefined", "0 2", "5", "3 0"}));
}

TEST_F(ExtensionContextTest, BadIdsAndNamesRaiseTheirErrors)
{
    EXPECT_TRUE(raised(errorOf([&] { create(nullptr); }), "2004"));
    EXPECT_TRUE(vm::atomIsNull(create("no.such.extension")));
    const vm::Atom context = create();
    EXPECT_TRUE(raised(errorOf([&] { invoke(context, "call", {text("missing")->toAtom()}); }), "3500"));
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));

    const vm::Atom directory = staticCall("getExtensionDirectory", {text("test.ext")->toAtom()});
    EXPECT_EQ(textOf(toplevel->getPublicProperty(directory, text("nativePath"))), "/bundle/extensions/test.ext");
    EXPECT_TRUE(raised(errorOf([&] { staticCall("getExtensionDirectory", {text("nope")->toAtom()}); }), "1508"));
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_TRUE(raised(errorOf([&] { staticCall("getExtensionDirectory", {vm::kNullStringAtom}); }), "2007"));
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
}

TEST_F(ExtensionContextTest, OnlyTheRootPlayersApplicationCodeGetsContexts)
{
    services.sandbox = player::PlayerSystemServices::kRemote;
    EXPECT_TRUE(raised(errorOf([&] { create(); }), "3205"));
    services.sandbox = player::PlayerSystemServices::kApplication;
    player::CorePlayer& player = core->player();
    player::CorePlayer* root = player.rootPlayer;
    player.rootPlayer = nullptr;
    EXPECT_TRUE(raised(errorOf([&] { create(); }), "3731"));
    EXPECT_TRUE(raised(errorOf([&] { staticCall("getExtensionDirectory", {text("test.ext")->toAtom()}); }), "3731"));
    player.rootPlayer = root;
}

TEST_F(ExtensionContextTest, AValueKeptFromAnEarlierCallIsRefused)
{
    const vm::Atom context = create();
    ext_value kept = 0;
    runBody = [&kept](ext_context, uint32_t, ext_value* arguments) -> ext_value {
        kept = arguments[0];
        return arguments[0];
    };
    const vm::Atom object = newObject();
    EXPECT_EQ(runCall(context, {object}), object);
    runBody = [&kept](ext_context, uint32_t, ext_value*) -> ext_value { return kept; };
    EXPECT_TRUE(raised(errorOf([&] { runCall(context); }), "3502"));
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
}

TEST_F(ExtensionContextTest, DisposeRunsTheFinalizerOnceAndClosesTheContext)
{
    const vm::Atom context = create();
    EXPECT_TRUE(vm::atomIsNull(toplevel->getPublicProperty(context, text("quillScriptData"))));
    const vm::Atom data = newObject();
    toplevel->setPublicProperty(context, text("quillScriptData"), data);
    EXPECT_EQ(toplevel->getPublicProperty(context, text("quillScriptData")), data);

    invoke(context, "dispose");
    invoke(context, "dispose");
    EXPECT_EQ(finalizerRuns, 1);
    EXPECT_TRUE(raised(errorOf([&] { runCall(context); }), "3501"));
    EXPECT_TRUE(raised(errorOf([&] { toplevel->getPublicProperty(context, text("quillScriptData")); }), "3501"));
    EXPECT_TRUE(
        raised(errorOf([&] { toplevel->setPublicProperty(context, text("quillScriptData"), vm::kNullObjectAtom); }), "3501"));
}

TEST_F(ExtensionContextTest, AContextMadeByScriptHasNoFunctionsAndDisposesQuietly)
{
    const vm::Atom context = construct(Block::ClassId::ExtensionContext, {});
    EXPECT_TRUE(raised(errorOf([&] { runCall(context); }), "3500"));
    invoke(context, "dispose");
    EXPECT_EQ(finalizerRuns, 0);
    EXPECT_TRUE(raised(errorOf([&] { runCall(context); }), "3501"));
}

TEST_F(ExtensionContextTest, AStatusPostedFromAnotherThreadArrivesAfterTheCallReturns)
{
    const vm::Atom context = create();
    std::vector<std::string> heard;
    auto* target = static_cast<ExtensionContextObject*>(vm::atomPointer(context));
    target->addEventListener(text("status"), scriptFunction([this, &heard](int32_t, vm::Atom* argv) {
                                 heard.push_back(textOf(invoke(argv[1], "toString")));
                             }),
                             false, 0, false);
    int threadResult = -1;
    runBody = [&threadResult](ext_context handle, uint32_t, ext_value*) -> ext_value {
        std::thread poster([&] {
            uint32_t length = 0;
            threadResult = ext_object_to_bool(vm::kTrueAtom, &length);
            ext_dispatch_status_async(handle, reinterpret_cast<const uint8_t*>("ad.loaded"),
                                      reinterpret_cast<const uint8_t*>("status"));
        });
        poster.join();
        return 0;
    };
    runCall(context);
    EXPECT_EQ(threadResult, EXT_WRONG_THREAD);
    EXPECT_TRUE(heard.empty());
    core->player().processAsyncMessages(1000);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("ad.loaded"), std::string::npos);
    EXPECT_NE(heard[0].find("type=\"status\""), std::string::npos);
}

TEST_F(ExtensionContextTest, ABitmapLeftAcquiredIsUnlockedAndTheCallFails)
{
    player->rootContentVersion = 13;
    const vm::Atom context = create();
    const vm::Atom bitmap =
        construct(Block::ClassId::BitmapData, {vm::integerAtom(3), vm::integerAtom(2), vm::kTrueAtom, vm::integerAtom(0xFF112233)});
    ext_bitmap_info info {};
    int second = -1;
    runBody = [&info, &second](ext_context, uint32_t, ext_value* arguments) -> ext_value {
        ext_acquire_bitmap(arguments[0], &info);
        second = ext_acquire_bitmap(arguments[0], &info);
        return 0;
    };
    EXPECT_TRUE(raised(errorOf([&] { runCall(context, {bitmap}); }), "3503"));
    EXPECT_EQ(second, EXT_ILLEGAL_STATE);
    EXPECT_EQ(std::vector<uint32_t>({info.width, info.height, info.hasAlpha, info.isPremultiplied, info.isInvertedY}),
              std::vector<uint32_t>({3, 2, 1, 1, 0}));
    ASSERT_NE(info.bits32, nullptr);
    EXPECT_GE(info.lineStride32, 3u);
    EXPECT_EQ(info.bits32[info.lineStride32 + 2], 0xFF112233u);
    EXPECT_EQ(static_cast<BitmapDataObject*>(vm::atomPointer(bitmap))->bitmap()->surface()->lockCount(), 0);
}

// Collections at every allocation: what the extension made stays alive until the call returns.
class ExtensionContextGreedyTest : public ExtensionContextTest {
protected:
    void SetUp() override
    {
        ExtensionContextTest::SetUp();
        collector->setGreedy();
    }
};

TEST_F(ExtensionContextGreedyTest, ValuesMadeInACallLiveThroughLaterAllocations)
{
    const vm::Atom context = create();
    std::string read;
    runBody = [&read](ext_context, uint32_t, ext_value*) -> ext_value {
        ext_value number = 0;
        ext_value kept = 0;
        ext_new_double(2.5, &number);
        ext_new_utf8(4, reinterpret_cast<const uint8_t*>("kept"), &kept);
        for (int i = 0; i < 20; ++i) {
            ext_value scratch = 0;
            ext_new_utf8(7, reinterpret_cast<const uint8_t*>("scratch"), &scratch);
        }
        double value = 0;
        uint32_t length = 0;
        const uint8_t* utf8 = nullptr;
        ext_object_to_double(number, &value);
        ext_object_to_utf8(kept, &length, &utf8);
        read = std::to_string(value) + " " + std::string(reinterpret_cast<const char*>(utf8), length);
        return kept;
    };
    EXPECT_EQ(textOf(runCall(context)), "kept");
    EXPECT_EQ(read, "2.500000 kept");
}

} // namespace
} // namespace api::testing
