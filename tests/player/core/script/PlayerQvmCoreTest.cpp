#include "tests/player/core/script/ScriptCoreFixture.h"

#include "net/url/PlayerNetworkServices.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerErrorTexts.h"
#include "tests/player/core/script/fixtures/LoopHook.h"

#include "TestloopsBlock.h"

#include "vm/abc/AbcParser.h"
#include "vm/json/JsonParser.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace player::testing {
namespace {

std::string text(vm::String* string)
{
    vm::Utf8Buffer buffer(string);
    return buffer.c_str();
}

TEST(PlayerConstantStringsTest, TableEndsAndRepeatsKeepTheirIndices)
{
    EXPECT_STREQ(playerConstantText(0), "");
    EXPECT_STREQ(playerConstantText(554), "ISOBMFF");
    EXPECT_EQ(playerConstantText(555), nullptr);
    for (int32_t index : {84, 122, 496})
        EXPECT_STREQ(playerConstantText(index), "unknown");
    EXPECT_STREQ(playerConstantText(kStrEnterFrame), "enterFrame");
    EXPECT_STREQ(playerConstantText(kStrThrottle), "throttle");
    EXPECT_STREQ(playerConstantText(kStrResume), "resume");
}

TEST(PlayerErrorTextsTest, PlaceholdersAreFilledDroppedOrKept)
{
    const std::string argument = "A";
    const std::string* one[1] = {&argument};
    const struct {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Class %1 must inherit", "Class A must inherit"},
        {"drop %9 this", "drop  this"},
        {"keep a final %", "keep a final %"},
        {"%2 missing", " missing"},
        {"%1%9%", "A%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillErrorPlaceholders(c.message, one, 1), c.expected) << c.message;
    EXPECT_STREQ(playerErrorText(2136, 0), "The SWF file %1 contains invalid data.");
    EXPECT_EQ(playerErrorText(2136, 1), nullptr);
    EXPECT_EQ(playerErrorText(1, 0), nullptr);
}

TEST(PlayerSwitchesTest, MasksGrowWithTheContentVersion)
{
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(1), 0u);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(2), 0x3fu);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(11), 0x7ffffffffffu);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(12), 0x7ffffffffffu);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(13), 0xfffffffffffu);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(16), 0xfffffffffffu);
    EXPECT_EQ(PlayerQvmCore::playerSwitchMask(40), 0x1fffffffffffu);
}

TEST_F(ScriptCoreTest, ConstantStringsAreInternedInIndexOrder)
{
    makeCore();
    EXPECT_EQ(core->constantString(0), core->emptyString());
    EXPECT_EQ(text(core->constantString(554)), "ISOBMFF");
    EXPECT_NE(core->constantString(84), nullptr);
    EXPECT_EQ(core->constantString(kStrEnterFrame), core->internStringLatin1("enterFrame"));
}

TEST_F(ScriptCoreTest, MoviesOfOneSecurityDomainShareTheToplevelAndTheStage)
{
    makeCore();
    display::ScriptPlayer second {nullptr};
    display::ScriptPlayer other {nullptr};
    api.domains[&second] = &movie;
    PlayerToplevel* first = core->getToplevel(&movie);
    EXPECT_EQ(core->getToplevel(&second), first);
    EXPECT_EQ(api.stages, 1);
    ASSERT_NE(core->stage(), nullptr);

    PlayerToplevel* foreign = core->getToplevel(&other);
    EXPECT_NE(foreign, first);
    EXPECT_NE(foreign->movieDomainEnv(), first->movieDomainEnv());
    EXPECT_EQ(api.stages, 1) << "the Stage is made once per core";
}

TEST_F(ScriptCoreTest, MovieCodeGetsThePlayerSwitchesOfItsVersion)
{
    makeCore();
    EXPECT_EQ(core->newCompatibilityFlags(12)->embedderSwitches, 0x7ffffffffffu);
    EXPECT_EQ(core->newCompatibilityFlags(13)->embedderSwitches, 0xfffffffffffu);
    EXPECT_EQ(core->newCompatibilityFlags(1)->embedderSwitches, 0u);
    EXPECT_EQ(core->getToplevel(&movie)->codeContext()->compatibility()->embedderSwitches,
              PlayerQvmCore::playerSwitchMask(movie.swfVersion()));
}

TEST_F(ScriptCoreTest, OnlyTheRootPlayersCoreRunsTheWatchdog)
{
    makeCore(false);
    EXPECT_FALSE(core->scriptTimeout().watchdogRunning());
    delete core;
    makeCore(true);
    EXPECT_TRUE(core->scriptTimeout().watchdogRunning());
}

TEST_F(ScriptCoreTest, PlainByteCodeIsNeverLoaded)
{
    makeCore();
    const uint8_t plain[] = {0x10, 0x00, 0x2e, 0x00, 0x00};
    core->handleAbcBlock(plain, int32_t(sizeof plain), &movie, true);
    EXPECT_EQ(api.stages, 0) << "nothing was asked of the movie's script world";
    core->runPendingScriptInits();
    EXPECT_TRUE(api.traces.empty());
}

TEST_F(ScriptCoreTest, ASymbolClassOnAnUnlinkableKindIsInvalidContent)
{
    makeCore();
    for (int32_t kind : {0, 7, 9, 12, 13}) {
        display::SCharacter linkable {&movie, 2, kind};
        EXPECT_TRUE(core->bindSymbolClass(&movie, &linkable, "Linked")) << kind;
    }
    EXPECT_FALSE(player->fatalError);
    for (int32_t kind : {8, 11, 14, 97}) {
        display::SCharacter font {&movie, 3, kind};
        player->fatalError = false;
        EXPECT_FALSE(core->bindSymbolClass(&movie, &font, "Glyphs")) << kind;
        EXPECT_TRUE(player->fatalError) << kind;
    }
    ASSERT_EQ(api.traces.size(), 4u);
    EXPECT_NE(api.traces[0].find("2136"), std::string::npos) << api.traces[0];
}

TEST_F(ScriptCoreTest, WithoutADebuggerErrorTextsAreOnlyTheirNumbers)
{
    makeCore();
    EXPECT_EQ(text(core->errorMessage(2022)), "Error #2022");
    vm::String* argument = core->internStringLatin1("Foo");
    EXPECT_EQ(text(core->formatPlayerError(2022, &argument, 1)), "Error #2022");
}

// Runs work as a frame script of a fresh clip, inside the core's own protected region.
void runAsFrameScript(PlayerQvmCore& core, RecordingScriptApi& api, display::SObject* clip, std::function<void()> work)
{
    api.frameScripts[clip] = std::move(work);
    core.enqueueFrameScript(clip);
    core.executeQueued({});
}

TEST_F(ScriptCoreTest, ATimeoutCaughtOnceEndsTheScriptUncatchablyAndUnreported)
{
    makeCore();
    PlayerToplevel* toplevel = core->getToplevel(&movie);
    std::vector<int32_t> flags;
    bool ranPastSecond = false;
    runAsFrameScript(*core, api, node("loop"), [&] {
        for (int round = 0; round < 2; ++round) {
            vm::TryFrame frame(core);
            frame.catchAction = vm::TryFrame::kCatchHere;
            try {
                core->requestInterrupt(1);
                core->serviceInterrupt(toplevel, true);
                frame.leave();
            } catch (const vm::ScriptUnwind&) {
                frame.beginCatch();
                flags.push_back(core->currentException->flags);
                if (core->currentException->isUncatchable())
                    core->throwException(core->currentException);
            }
        }
        ranPastSecond = true;
    });
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_FALSE(flags[0] & vm::Exception::kUncatchable) << "1502 is catchable";
    EXPECT_TRUE(flags[1] & vm::Exception::kUncatchable) << "1503 is not";
    EXPECT_FALSE(ranPastSecond);
    EXPECT_TRUE(api.traces.empty()) << "a killed script is not reported";
}

// Calls work from a frame just below the normal stack limit, inside the handlers' headroom, so
// that overflows raised from there never see the stack come back.
[[gnu::noinline]] void belowTheNormalLimit(uintptr_t limit, const std::function<void()>& work)
{
    volatile char frame[256];
    frame[0] = 0;
    if (uintptr_t(__builtin_frame_address(0)) > limit - 1024)
        belowTheNormalLimit(limit, work);
    else
        work();
    frame[0] = frame[0] + 1;
}

class StackOverflowTest : public ScriptCoreTest {
protected:
    // Far deeper than any thread's stack: without the limit this ends the process.
    const std::string nested = std::string(4000000, '[');
    std::vector<std::string> messages;
    std::vector<bool> uncatchable;

    void parseTooDeep(PlayerToplevel* toplevel)
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::JsonParser(toplevel, core->newStringLatin1(nested.c_str())).parse();
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            messages.push_back(text(core->atomToString(core->currentException->value)));
            uncatchable.push_back(core->currentException->isUncatchable());
        }
    }
};

TEST_F(StackOverflowTest, OverflowsCountAfreshOnceTheStackHasComeBackWithinOneScriptEntry)
{
    makeCore();
    PlayerToplevel* toplevel = core->getToplevel(&movie);
    ASSERT_NE(core->normalStackLimit(), 0u);
    {
        PlayerQvmCore::ScriptEntry entry(core);
        for (int round = 0; round < 4; ++round)
            parseTooDeep(toplevel);
    }
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("1023"), std::string::npos) << messages[0];
    EXPECT_EQ(uncatchable, (std::vector<bool> {false, false, false, false}));
    EXPECT_EQ(core->stackOverflowCount(), 1);
    EXPECT_EQ(core->checkedStackLimit, UINTPTR_MAX) << "checks reach the player while the overflow is pending";

    vm::JsonParser(toplevel, core->newStringLatin1("[[1]]")).parse();
    EXPECT_EQ(core->stackOverflowCount(), 0);
    EXPECT_EQ(core->checkedStackLimit, core->normalStackLimit());
}

TEST_F(StackOverflowTest, TheFourthOverflowWithoutTheStackComingBackCannotBeCaught)
{
    makeCore();
    PlayerToplevel* toplevel = core->getToplevel(&movie);
    belowTheNormalLimit(core->normalStackLimit(), [&] {
        for (int round = 0; round < 4; ++round)
            parseTooDeep(toplevel);
    });
    EXPECT_EQ(uncatchable, (std::vector<bool> {false, false, false, true}));
    EXPECT_EQ(core->stackOverflowCount(), 4);

    parseTooDeep(toplevel);
    EXPECT_EQ(uncatchable.back(), false) << "back above the limit, the next overflow is catchable again";
    EXPECT_EQ(core->stackOverflowCount(), 1);
}

TEST_F(StackOverflowTest, GoingDeeperAfterTheUncatchableOverflowEndsTheProcess)
{
    makeCore();
    PlayerToplevel* toplevel = core->getToplevel(&movie);
    // The heap's abort ends the child with an exit code (the leak checker may replace it at exit).
    auto goDeeperAfterTheFourth = [&] {
        gc::GCHeap::instance()->settings().abortExitCode = 7;
        gc::platformSetLogFunction([](const char* line) { std::fputs(line, stderr); });
        belowTheNormalLimit(core->normalStackLimit(), [&] {
            for (int round = 0; round < 5; ++round)
                parseTooDeep(toplevel);
        });
    };
    EXPECT_EXIT(goDeeperAfterTheFourth(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
                "error: out of memory");
}

TEST_F(ScriptCoreTest, TheWatchdogStopsAStuckCompiledLoopButNeverABuiltinMethod)
{
    makeCore(true);
    core->setScriptTimeLimit(1000);
    PlayerToplevel* toplevel = core->getToplevel(&movie);

    // The builtin block's methods run to their end: the request waits for other code.
    core->requestInterrupt(1);
    core->checkInterrupt(toplevel->mainScriptEnv());
    EXPECT_EQ(core->deferredInterrupt.load(), 1);
    core->deferredInterrupt.store(0);

    static vm::CompiledBlockDescriptor* const blocks[] = {&TestloopsBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(blocks);
    int iterations = 0;
    loopIteration = [&] {
        if (++iterations == 100000)
            toplevel->throwTypeError(1000);
        advanceMs(20);
        // Past the deadline the watchdog thread needs real time to look.
        if (iterations > 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runAsFrameScript(*core, api, node("stuck"), [&] {
        vm::ScriptInitEnv* script = core->handleActionBlock(TestloopsBlock::stub, 24, toplevel, toplevel->movieDomainEnv(),
                                                            toplevel->codeContext(), 0);
        vm::VMObject* global = script->ensureRun();
        vm::Atom argv[1] = {global->toAtom()};
        toplevel->callValue(toplevel->getPublicProperty(global->toAtom(), core->internStringLatin1("spin")), 0, argv);
    });
    loopIteration = nullptr;
    vm::AbcParser::setDigestTable(nullptr);
    EXPECT_GE(iterations, 50) << "not before the limit";
    ASSERT_EQ(api.traces.size(), 1u);
    EXPECT_NE(api.traces[0].find("1502"), std::string::npos) << api.traces[0];
}

TEST_F(ScriptCoreTest, ScriptTimeIsCountedOnlyInsideScriptAndNotWhilePaused)
{
    makeCore();
    ScriptTimeout& timeout = core->scriptTimeout();
    advanceMs(100000);
    EXPECT_FALSE(timeout.poll()) << "no script is running";
    timeout.enterScript(1000);
    advanceMs(600);
    timeout.pause();
    advanceMs(5000);
    timeout.resume();
    EXPECT_FALSE(timeout.poll()) << "paused time is added to the deadline";
    advanceMs(500);
    EXPECT_TRUE(timeout.poll());
    core->clearInterruptRequest();
    timeout.leaveScript();
    timeout.enterScript(1000);
    timeout.leaveScript();
    advanceMs(5000);
    EXPECT_FALSE(timeout.poll()) << "the deadline is disarmed at exit";
}

TEST_F(ScriptCoreTest, PreventDefaultOnUncaughtErrorSilencesTheConsole)
{
    makeCore();
    display::SObject* parent = node("clip", node("holder"));
    api.throwingConstructors.insert(parent);
    core->enqueueConstruct(parent);
    core->executeQueued({});
    EXPECT_EQ(api.traces.size(), 1u) << "no listener: the console";

    core->addUncaughtErrorListener();
    api.preventUncaught = true;
    display::SObject* again = node("again");
    api.throwingConstructors.insert(again);
    core->enqueueConstruct(again);
    core->executeQueued({});
    EXPECT_EQ(api.traces.size(), 1u);
    EXPECT_EQ(std::count(api.log.begin(), api.log.end(), "uncaughtError"), 1);

    // A listener that throws starts no second report.
    api.throwInUncaught = true;
    display::SObject* third = node("third");
    api.throwingConstructors.insert(third);
    core->enqueueConstruct(third);
    core->executeQueued({});
    EXPECT_EQ(std::count(api.log.begin(), api.log.end(), "uncaughtError"), 2);
    EXPECT_EQ(api.traces.size(), 1u);
}

// A profile files the bytes a load brings as the player's input work: every chunk a player with a
// script core takes runs under the sampler's "[io]", and nothing else the load does.
TEST_F(ScriptCoreTest, EachChunkALoadDeliversRunsUnderTheSamplersIoLabel)
{
    struct Labels final : gc::SamplerHooks {
        bool sampling() const override { return true; }
        void takeDueSamples() override {}
        void enterPseudoFrame(const char* label) override
        {
            open.emplace_back(label);
            // A collection may come meanwhile under labels of its own.
            if (open.back() == "[io]")
                entered.push_back(open.back());
        }
        void leavePseudoFrame() override { open.pop_back(); }
        std::vector<std::string> open;
        std::vector<std::string> entered;
    } labels;
    makeCore();
    core->sampler = &labels;
    player->adoptQvmCore(core);
    core = nullptr;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("ravelmoor-io-" + std::to_string(::getpid()) + ".txt");
    // Two chunks: 65,536 bytes and the rest.
    std::ofstream(file, std::ios::binary) << std::string(65536 + 100, 'v');
    {
        net::PlayerNetworkServices services(*player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
            return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
        });
        URLStreamStart start;
        start.url = "file://" + file.string();
        start.flags = URLRequest::loadVariables;
        start.target.kind = LoadTarget::levelTarget;
        start.contentVersion = 10;
        services.startStream(std::move(start));
        EXPECT_TRUE(platform::host::testing::runMainLoopUntil([&] { return services.openStreamCount() == 0; }));
    }
    std::filesystem::remove(file);
    player->qvmCore()->sampler = nullptr;
    EXPECT_EQ(labels.entered, (std::vector<std::string>{"[io]", "[io]"}));
    EXPECT_TRUE(labels.open.empty());
}

} // namespace
} // namespace player::testing
