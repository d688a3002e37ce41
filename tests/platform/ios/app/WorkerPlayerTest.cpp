// Workers with players of their own: a main movie starts a worker from a movie's bytes, and the two
// talk through message channels and shared properties while the main player steps on the manual
// clock and the worker's player runs on its thread. The same players meet the tests' debugger
// client, also with first-generation content.

#include "tests/platform/HeapHostTest.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "tests/platform/ios/app/workerfixture/WorkerMovies.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tests/diagnostics/DebuggerClient.h"

#include "diagnostics/SettingsManager.h"
#include "platform/host/foundation/Timer.h"
#include "platform/ios/app/PlayerDebugSession.h"
#include "platform/ios/app/PlayerIsolate.h"
#include "platform/ios/app/WorkerDisplayContext.h"
#include "platform/ios/app/WorkerSystemServices.h"
#include "platform/ios/app/WorkerWindow.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/app/RootMovie.h"
#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"

#include "legacy/HeldValue.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"

#include "tools/moviewriter/MovieWriter.h"

#include "vm/concurrent/Aggregate.h"

#include "net/security/SecurityDomain.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The main player: its message notices wake the test, which steps it.
class MainPlayer final : public player::testing::HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;

    void notifyAsyncMessages() override
    {
        std::lock_guard<std::mutex> hold(lock);
        notified = true;
        wake.notify_all();
    }

    // The application debugs: the session waits for the client on this port.
    player::DebuggerSession* createDebuggerSession() override
    {
        return debuggerPort ? new PlayerDebugSession(*this, DebuggerLaunch {"", true, debuggerPort}) : nullptr;
    }

    std::mutex lock;
    std::condition_variable wake;
    bool notified = false;
    int32_t debuggerPort = 0;
};

class WorkerPlayerTest : public host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        collector.emplace(gc::GCHeap::instance(), gc::CollectorSettings());
        gc::platformEntryLock().lock();
        entry.emplace();
        gc::platformEntryLock().unlock();
        scope.emplace(&*collector);
        player = std::make_unique<MainPlayer>(async, &*collector, playerGlobals);
        scripts.emplace(*player);
        // Worker players trace on their own threads.
        scripts->setTraceSink([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(consoleLock);
            console.push_back(line);
        });
    }
    void TearDown() override
    {
        testing::workerGetsAppPrivileges() = false;
        scripts.reset();
        player.reset();
        scope.reset();
        entry.reset();
        collector.reset();
        HeapHostTest::TearDown();
    }

    bool load(const std::vector<uint8_t>& movie)
    {
        std::string error;
        const bool loaded = RootMovie::load(*player, movie, "main", error, "file:///main.mov") != nullptr;
        EXPECT_EQ(error, "");
        return loaded;
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> hold(consoleLock);
        return console;
    }
    bool hasLine(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(consoleLock);
        return std::find(console.begin(), console.end(), line) != console.end();
    }

    // Steps the main player, then waits for a message from a worker, until the condition holds.
    // The wait is only guarded against a hang; every step is due to a posted message.
    bool stepUntil(const std::function<bool()>& done)
    {
        for (;;) {
            advanceMs(17);
            player->doPlay(1);
            if (done())
                return true;
            std::unique_lock<std::mutex> hold(player->lock);
            if (!player->wake.wait_for(hold, std::chrono::seconds(30), [this] { return player->notified; }))
                return false;
            player->notified = false;
        }
    }

    std::optional<gc::GC> collector;
    std::optional<gc::HeapEntryFrame> entry;
    std::optional<gc::GCEnterScope> scope;
    player::ASyncManager async;
    player::CTGlobals* playerGlobals = nullptr;
    std::unique_ptr<MainPlayer> player;
    std::optional<PlayerScriptCore> scripts;
    std::mutex consoleLock;
    std::vector<std::string> console;
};

TEST_F(WorkerPlayerTest, MainMovieStartsAWorkerThatAnswersThroughChannelsUntilTerminated)
{
    testing::workerMovieBytes() = testing::scriptedMovie("WorkerChild");
    ASSERT_TRUE(load(testing::scriptedMovie("WorkerMain")));
    ASSERT_TRUE(stepUntil([&] { return hasLine("state workerState terminated"); })) << ::testing::PrintToString(lines());
    const std::vector<std::string> expected {
        "primordial true false new",
        "channel [object MessageChannel] open",
        "capture true false",
        "state workerState running",
        "main got ready hello false",
        "main got echo ping",
        "seen ping",
        "running workers 2",
        "terminate true false",
        "state workerState terminated",
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(WorkerPlayerTest, AWorkersExitEndsOnlyTheWorker)
{
    testing::workerMovieBytes() = testing::scriptedMovie("WorkerQuitter");
    ASSERT_TRUE(load(testing::scriptedMovie("WorkerMain")));
    ASSERT_TRUE(stepUntil([&] { return hasLine("state workerState terminated"); })) << ::testing::PrintToString(lines());
    EXPECT_TRUE(hasLine("state workerState running"));
    EXPECT_FALSE(player->fatalError);
    // The main player's own isolate runs on.
    EXPECT_EQ(scripts->aggregate()->runningIsolates().size(), 1u);
}

// A worker given the application's privileges runs in the application sandbox and reports the
// worker runtime's identity.
TEST_F(WorkerPlayerTest, AWorkerWithTheApplicationsPrivilegesReportsItsOwnIdentity)
{
    testing::workerMovieBytes() = testing::scriptedMovie("WorkerIdentity");
    testing::workerGetsAppPrivileges() = true;
    ASSERT_TRUE(load(testing::scriptedMovie("WorkerMain")));
    ASSERT_TRUE(stepUntil([&] { return hasLine("state workerState terminated"); })) << ::testing::PrintToString(lines());
    EXPECT_TRUE(hasLine("identity 19.0.0.241 241 [Worker]")) << ::testing::PrintToString(lines());
    EXPECT_FALSE(hasLine("Error #2044: missing appId"));
}

// One without them runs local-with-network, where the application object is refused.
TEST_F(WorkerPlayerTest, AWorkerWithoutTheApplicationsPrivilegesIsRefusedTheApplicationObject)
{
    testing::workerMovieBytes() = testing::scriptedMovie("WorkerIdentity");
    ASSERT_TRUE(load(testing::scriptedMovie("WorkerMain")));
    ASSERT_TRUE(stepUntil([&] { return hasLine("state workerState terminated"); })) << ::testing::PrintToString(lines());
    EXPECT_TRUE(hasLine("refused Only Application content can access the NativeApplication object.")) << ::testing::PrintToString(lines());
}

// The application debugs, and the main movie and the worker's carry the enable-debugger tag: the
// client (debugger_client.py on loopback) meets the main player's session, then the worker's.
class WorkerDebuggerTest : public WorkerPlayerTest
{
protected:
    void SetUp() override
    {
        globals.debuggerMode = true;
        playerGlobals = &globals;
        WorkerPlayerTest::SetUp();
        player->debuggerPort = freePort();
    }

    static int32_t freePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        return ntohs(address.sin_port);
    }
    static std::string u32(uint32_t value)
    {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
        return hex;
    }
    static std::string text(const std::string& value)
    {
        std::string hex;
        char digits[3];
        for (unsigned char c : value) {
            std::snprintf(digits, sizeof digits, "%02x", c);
            hex += digits;
        }
        return hex + "00";
    }
    // The types of the messages one session spoke (after its markers), without the menu state.
    static std::vector<int32_t> saidBy(const std::vector<std::string>& reports, uint32_t session)
    {
        std::vector<int32_t> types;
        uint32_t speaker = 0;
        for (const std::string& report : reports) {
            if (report.rfind("recv ", 0) != 0)
                continue;
            const int32_t type = std::atoi(report.c_str() + 5);
            if (type == 62)
                speaker = uint32_t(std::strtoul(report.substr(8, 2).c_str(), nullptr, 16));
            else if (type != 0 && speaker == session)
                types.push_back(type);
        }
        return types;
    }

    // Steps the main player as its frame timer would until the condition holds: the client's
    // answers come over the connection, which posts nothing to the player. False after 30 s.
    bool stepAsTheTimerDoes(const std::function<bool()>& done)
    {
        for (int step = 0; step < 1500; ++step) {
            advanceMs(17);
            player->doPlay(1);
            if (done())
                return true;
            std::unique_lock<std::mutex> hold(player->lock);
            player->wake.wait_for(hold, std::chrono::milliseconds(20), [this] { return player->notified; });
            player->notified = false;
        }
        return false;
    }

    player::CTGlobals globals;
    diag::testing::DebuggerClient client;
};

// In concurrent mode a worker's session joins the main one's connection: it sends its initial
// state under its own marker and with its id, answers the session list and its selection, stops
// its own thread's script at a breakpoint, steps over a line and runs on, and says when it ends.
// The client sets the mode while the main movie waits at its enable-debugger tag, before its
// script starts the worker. The worker halts as it first enters code with line marks, which lets
// the client place its breakpoints; the main player runs on meanwhile.
TEST_F(WorkerDebuggerTest, AWorkersSessionJoinsTheConnectionAndStopsAndStepsTheWorkersScript)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    testing::workerMovieBytes() = testing::scriptedMovie("WorkerChild", "opensesame");
    // What the client's thread hears, kept off this thread's stack, which the collector scans while
    // the other thread writes.
    struct Heard {
        std::vector<std::string> mainState, joined, workerHalt, selected, breakpoint, atFirstLine, stepped, ended;
        std::string workerFile;
        std::atomic<bool> finished {false};
    };
    const auto reports = std::make_unique<Heard>();
    // The session waits for its client on the run loop of this thread, whose clock only moves
    // there: the client dials at the wait's first half second, before its first look.
    std::promise<bool> dialled;
    bool fired = false;
    const std::shared_ptr<ns::Timer> dial = ns::Timer::scheduled(0.5, false, [&](ns::Timer&) {
        fired = true;
        client.command("tags hold");
        const bool holding = client.next() == "tags held";
        client.command("connect 127.0.0.1 " + std::to_string(player->debuggerPort));
        dialled.set_value(holding && client.next() == "connected");
    });
    std::thread debugger([&] {
        if (!dialled.get_future().get())
            return;
        reports->mainState = client.until(25);
        client.command("send 28 " + text("concurrent_debugger") + text("true"));
        client.command("tags answer");
        reports->joined = client.until(58);
        for (const std::string& report : client.until(15))
            reports->joined.push_back(report);
        reports->workerHalt = client.until(27);
        for (const std::string& report : reports->workerHalt)
            if (report.rfind("recv 14 ", 0) == 0 && report.find(text("Worker")) != std::string::npos)
                reports->workerFile = report.substr(8, 8);
        client.command("send 53 ");
        client.command("send 54 " + u32(2));
        // The list comes from the main session, the selection's answer from the worker's; which
        // comes first is theirs to say.
        auto seen = [&](const std::string& prefix) {
            return std::any_of(reports->selected.begin(), reports->selected.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
        };
        while (!(seen("recv 60 ") && seen("recv 61 " + u32(2))) && (reports->selected.empty() || !reports->selected.back().empty()))
            reports->selected.push_back(client.next());
        // A breakpoint at Worker:5; the worker runs on and its first message stops there.
        const uint32_t file = uint32_t(std::strtoul(reports->workerFile.substr(0, 2).c_str(), nullptr, 16));
        client.command("to 2 17 00000000" + u32((5u << 16) | file));
        reports->breakpoint = client.until(19);
        client.command("to 2 15");
        reports->atFirstLine = client.until(27);
        client.command("to 2 20");
        reports->stepped = client.until(27);
        client.command("to 2 15");
        reports->ended = client.until(59);
        reports->finished = true;
    });
    ASSERT_TRUE(load(testing::scriptedMovie("WorkerMain", "opensesame", true)));
    const bool done = stepAsTheTimerDoes([&] { return hasLine("state workerState terminated"); });
    dial->invalidate();
    if (!fired)
        dialled.set_value(false);
    // The player serves the client until the client has heard all it waits for.
    stepAsTheTimerDoes([&] { return reports->finished || !fired; });
    debugger.join();
    ASSERT_TRUE(fired) << "the session did not wait for its client";
    ASSERT_TRUE(done) << ::testing::PrintToString(lines());

    EXPECT_EQ(saidBy(reports->mainState, 1), (std::vector<int32_t> {26, 12, 12, 20, 19, 15, 25})) << ::testing::PrintToString(reports->mainState);
    // The worker's initial state, under its own marker: the version, its id, its movie; then
    // its block's file and its halt on entering the method with line marks.
    EXPECT_EQ(saidBy(reports->joined, 2), (std::vector<int32_t> {26, 58, 12, 12, 20, 19, 15})) << ::testing::PrintToString(reports->joined);
    EXPECT_NE(std::find(reports->joined.begin(), reports->joined.end(), "recv 58 " + u32(2)), reports->joined.end());
    std::vector<std::string> fromWorker {"recv 62 " + u32(2)};
    fromWorker.insert(fromWorker.end(), reports->workerHalt.begin(), reports->workerHalt.end());
    EXPECT_EQ(saidBy(fromWorker, 2), (std::vector<int32_t> {20, 14, 16, 27})) << ::testing::PrintToString(reports->workerHalt);
    ASSERT_EQ(reports->workerFile.size(), 8u) << ::testing::PrintToString(reports->workerHalt);
    // The session list; the selection is answered by the worker's session (its marker before
    // it). Whether it is still the active one when it answers depends on what the main session
    // asked of the client meanwhile.
    const auto list = std::find_if(reports->selected.begin(), reports->selected.end(), [](const std::string& r) { return r.rfind("recv 60 ", 0) == 0; });
    ASSERT_NE(list, reports->selected.end()) << ::testing::PrintToString(reports->selected);
    EXPECT_EQ(*list, "recv 60 " + u32(1) + u32(2));
    std::string speaker;
    std::string answeredBy;
    std::vector<std::string> heard = fromWorker;
    heard.insert(heard.end(), reports->selected.begin(), reports->selected.end());
    for (const std::string& report : heard) {
        if (report.rfind("recv 62 ", 0) == 0)
            speaker = report;
        else if (report.rfind("recv 61 " + u32(2), 0) == 0 && answeredBy.empty())
            answeredBy = speaker;
    }
    EXPECT_EQ(answeredBy, "recv 62 " + u32(2)) << ::testing::PrintToString(reports->selected);
    // The worker's thread stops at the breakpoint, then at the next line of the same method.
    const uint32_t file = uint32_t(std::strtoul(reports->workerFile.substr(0, 2).c_str(), nullptr, 16));
    EXPECT_EQ(reports->breakpoint.back(), "recv 19 " + u32(1) + u32((5u << 16) | file)) << ::testing::PrintToString(reports->breakpoint);
    const auto stopAt = [&](const std::vector<std::string>& reports) {
        const auto at = std::find_if(reports.begin(), reports.end(), [](const std::string& r) { return r.rfind("recv 16 ", 0) == 0; });
        return at == reports.end() ? std::string() : at->substr(8, 8);
    };
    EXPECT_EQ(stopAt(reports->atFirstLine), u32((5u << 16) | file)) << ::testing::PrintToString(reports->atFirstLine);
    EXPECT_EQ(stopAt(reports->stepped), u32((6u << 16) | file)) << ::testing::PrintToString(reports->stepped);
    EXPECT_TRUE(hasLine("main got echo ping")) << ::testing::PrintToString(lines());
    // The worker ends: its session says so.
    EXPECT_EQ(reports->ended.back(), "recv 59 " + u32(2)) << ::testing::PrintToString(reports->ended);
}

// A first-generation movie with the enable-debugger tag, met by the client as the worker tests'
// main movie is; its objects are made and changed here, on the player's thread, as its natives
// would.
class LegacyDebuggerTest : public WorkerDebuggerTest
{
protected:
    void SetUp() override
    {
        WorkerDebuggerTest::SetUp();
        if (HasFatalFailure())
            return;
        tools::MovieWriter writer(8);
        writer.setFrameRect(0, 2000, 0, 2000);
        const std::string password = "opensesame";
        std::vector<uint8_t> enable {0, 0};
        enable.insert(enable.end(), password.begin(), password.end());
        enable.push_back(0);
        writer.tag(64, enable);
        // A sound exported as "beep": 4 silent 16-bit mono samples.
        std::vector<uint8_t> sound {1, 0, 0x02, 4, 0, 0, 0};
        sound.resize(sound.size() + 8);
        writer.tag(14, sound);
        writer.tag(56, {1, 0, 1, 0, 'b', 'e', 'e', 'p', 0});
        writer.showFrame();
        writer.showFrame();
        writer.end();
        bool fired = false;
        const std::shared_ptr<ns::Timer> dial = ns::Timer::scheduled(0.5, false, [&](ns::Timer&) {
            fired = true;
            client.command("connect 127.0.0.1 " + std::to_string(player->debuggerPort));
            connected = client.next() == "connected";
        });
        ASSERT_TRUE(load(writer.build(tools::MovieWriter::Compression::None)));
        dial->invalidate();
        ASSERT_TRUE(fired && connected) << "the session did not wait for its client";
        serveUntil("recv 15 ");
        squelch(false);
    }

    // Steps the player until the client has heard a report that starts with the prefix.
    std::vector<std::string> serveUntil(const std::string& prefix)
    {
        std::future<std::vector<std::string>> heard = std::async(std::launch::async, [&] { return client.until(prefix); });
        stepAsTheTimerDoes([&] { return heard.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return heard.get();
    }
    // A request answered with message 30, the answer.
    std::string variable(uint64_t id, const std::string& name, uint32_t flags = 0)
    {
        client.command("send 25 " + u64(id) + text(name) + u32(flags));
        return serveUntil("recv 30 ").back();
    }
    // Squelch set, and known to be set once a later request is answered.
    void squelch(bool on)
    {
        client.command("send 24 " + u32(on ? 1 : 0));
        variable(0, "_root");
    }
    static std::string u64(uint64_t value) { return u32(uint32_t(value)) + u32(uint32_t(value >> 32)); }
    static std::string u16(uint16_t value) { return u32(value).substr(0, 4); }
    static std::string f64(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return u64(bits);
    }
    // The break reason the player answers (request 35).
    std::string breakReason()
    {
        client.command("send 35");
        return serveUntil("recv 40 ").back().substr(8, 4);
    }
    // Waits in listen mode for the client, which dials once the wait has begun.
    bool reconnect(const std::function<void()>& ask)
    {
        bool dialled = false;
        const std::shared_ptr<ns::Timer> dial = ns::Timer::scheduled(0.5, false, [&](ns::Timer&) {
            client.command("connect 127.0.0.1 " + std::to_string(player->debuggerPort));
            dialled = client.next() == "connected";
        });
        ask();
        dial->invalidate();
        return dialled;
    }
    static uint64_t idOf(const legacy::ScriptObject* object) { return reinterpret_cast<uintptr_t>(object); }

    player::LegacyRuntime& runtime() { return player->movieContent().legacyRuntime(); }
    // A native getter that starts the walk over its object again, as a getter's script may.
    static void reenteringGetter(legacy::LegacyNativeCall& call)
    {
        ++getterCalls;
        call.thisObject->reportAccessors();
        call.result = legacy::ScriptAtom::makeBool(true);
    }

    bool connected = false;
    static int getterCalls;
};

int LegacyDebuggerTest::getterCalls = 0;

// A new prototype and a native constructor that defines accessors tell the client of the accessor
// members along the chain, each with its getter's value; a getter that starts the walk again adds
// nothing; under squelch nothing is told and no getter runs.
TEST_F(LegacyDebuggerTest, AccessorMembersAreToldWithTheirGettersValues)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    legacy::ScriptObject* prototype = legacy.newPlainObject();
    legacy::ScriptObject* getter = legacy.newPlainObject();
    getter->makeNativeFunction(&reenteringGetter, 0);
    ASSERT_TRUE(prototype->addProperty(legacy.name("ready"), player::LegacyRuntime::objectValue(getter), legacy::ScriptAtom::null()));
    const uint32_t flags = prototype->findSlot(legacy.name("ready"))->attributes;
    ASSERT_NE(flags & legacy::ScriptSlot::kHasAccessor, 0u);
    const legacy::HeldValues kept(legacy.context(), {player::LegacyRuntime::objectValue(prototype), player::LegacyRuntime::objectValue(getter)});

    legacy::ScriptObject* first = legacy.newPlainObject();
    getterCalls = 0;
    first->setProto(prototype);
    const std::string told = serveUntil("recv 28 " + u64(idOf(first))).back();
    EXPECT_EQ(told, "recv 28 " + u64(idOf(first)) + text("ready") + "0100" + u32(flags) + "01");
    EXPECT_EQ(getterCalls, 1);

    // The button constructor gives its prototype "tabIndex", whose getter answers nothing for a
    // button without a node.
    legacy::ScriptAtom buttonClass;
    legacy.makeNativeFunction(105, 0, true, buttonClass);
    legacy::ScriptAtom button;
    ASSERT_TRUE(legacy.construct(legacy::LegacyContext::asObject(buttonClass), button));
    const uint64_t buttonId = idOf(legacy::LegacyContext::asObject(button));
    const std::string tabIndex = serveUntil("recv 28 " + u64(buttonId) + text("tabIndex")).back();
    EXPECT_EQ(tabIndex.substr(0, tabIndex.size() - 8), "recv 28 " + u64(buttonId) + text("tabIndex") + "0600") << tabIndex;

    squelch(true);
    legacy::ScriptObject* quiet = legacy.newPlainObject();
    quiet->setProto(prototype);
    EXPECT_EQ(getterCalls, 1);
    squelch(false);
    legacy::ScriptObject* last = legacy.newPlainObject();
    last->setProto(prototype);
    EXPECT_EQ(serveUntil("recv 28 ").back().substr(0, 8 + 16), "recv 28 " + u64(idOf(last)));

    // Content of version 7 does not see an accessor kept for version 8: its getter is not run and
    // goes, and the member is told as its plain value.
    legacy.context().setContentVersion(7);
    legacy::ScriptObject* later = legacy.newPlainObject();
    const legacy::HeldValue keptLater(legacy.context(), player::LegacyRuntime::objectValue(later));
    ASSERT_TRUE(later->addProperty(legacy.name("soon"), player::LegacyRuntime::objectValue(getter), legacy::ScriptAtom::null(),
                                   legacy::ScriptSlot::kVersion8Only));
    const uint32_t laterFlags = later->findSlot(legacy.name("soon"))->attributes;
    legacy::ScriptObject* older = legacy.newPlainObject();
    older->setProto(later);
    const std::string plain = serveUntil("recv 28 " + u64(idOf(older)) + text("soon")).back();
    legacy.context().setContentVersion(8);
    EXPECT_EQ(plain, "recv 28 " + u64(idOf(older)) + text("soon") + "0600" + u32(laterFlags));
    EXPECT_EQ(getterCalls, 2);
    EXPECT_EQ(later->findWatchRecord(legacy.name("soon"))->getter, legacy::ScriptAtom::undefined());
    client.command("close");
}

// Each new object is told (message 3) by an id that does not keep it: while it lives the id names
// it, once it is collected the id names nothing.
TEST_F(LegacyDebuggerTest, ANewObjectIsToldByAnIdThatNamesItOnlyWhileItLives)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    legacy::HeldValue kept(legacy.context(), player::LegacyRuntime::objectValue(legacy.newPlainObject()));
    const uint64_t keptId = idOf(kept.object());
    kept.object()->setMemberByName("n", legacy.number(5));
    const uint64_t droppedId = idOf(legacy.newPlainObject());
    EXPECT_EQ(serveUntil("recv 3 " + u64(droppedId)).back(), "recv 3 " + u64(droppedId));

    const std::string keptRecord = "recv 30 " + u64(keptId) + "00" "0300" "00000000" + u64(keptId);
    EXPECT_EQ(variable(keptId, "").rfind(keptRecord, 0), 0u);
    EXPECT_EQ(variable(droppedId, "").rfind("recv 30 " + u64(droppedId) + "00" "0300", 0), 0u);
    // Nothing but the stack named it, and the stack is not looked at.
    legacy.context().collector().collect(false);
    EXPECT_EQ(variable(droppedId, ""), "recv 30 ");
    EXPECT_EQ(variable(keptId, "n"), "recv 30 " + u64(keptId) + text("n") + "0000" "00000000" + text("5"));
    client.command("close");
}

// An object's record names its type by its kind; a native function is a Function.
TEST_F(LegacyDebuggerTest, AnObjectsRecordNamesItsKindsType)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    const struct {
        int kind;
        const char* name;
    } cases[] = {{legacy::ScriptObject::kPlain, "Object"}, {legacy::ScriptObject::kArray, "Array"}, {19, "SharedObject"},
                 {22, "MovieClipLoader"}, {legacy::ScriptObject::kNativeValueHolder, "Object"}};
    for (const auto& c : cases) {
        legacy::HeldValue object(legacy.context(), player::LegacyRuntime::objectValue(legacy.newScriptObject(c.kind)));
        const std::string record = variable(idOf(object.object()), "");
        EXPECT_EQ(record.substr(record.size() - text(c.name).size()), text(c.name)) << c.kind << " " << record;
    }
    legacy::ScriptAtom function;
    legacy.makeNativeFunction(105, 1, false, function);
    const std::string record = variable(idOf(legacy::LegacyContext::asObject(function)), "");
    EXPECT_EQ(record.substr(record.size() - 8 - text("Function").size()), "0100" "0000" + text("Function")) << record;
    client.command("close");
}

// Members' assignments and deletions are told as they happen. A client's write watch is kept by
// the member's slot, or by the object the member holds (the watch goes where that object goes);
// a watched write becomes the break reason, and a member made again takes its watch back.
TEST_F(LegacyDebuggerTest, MembersChangesAreToldAndAWatchedWriteIsTheBreakReason)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    legacy::HeldValue kept(legacy.context(), player::LegacyRuntime::objectValue(legacy.newPlainObject()));
    legacy::ScriptObject* object = kept.object();
    const uint64_t id = idOf(object);
    const legacy::ScriptAtom score = legacy.name("score");
    object->setMember(score, legacy.number(1), legacy::ScriptSlot::kVersion7Only);
    EXPECT_EQ(serveUntil("recv 28 " + u64(id)).back(), "recv 28 " + u64(id) + text("score") + "0000" + u32(0x400) + f64(1));
    EXPECT_EQ(breakReason(), "0000");

    const auto watch = [&](const std::string& name, uint16_t flags, uint16_t tag) {
        client.command(flags ? "send 49 " + u64(id) + text(name) + u16(flags) + u16(tag) : "send 50 " + u64(id) + text(name));
        return serveUntil("recv 55 ").back();
    };
    EXPECT_EQ(watch("score", 2, 7), "recv 55 " + u16(1) + u16(0) + u16(0) + u16(2) + u16(7) + u64(id) + text("score"));
    EXPECT_EQ(watch("nothing", 2, 8).substr(0, 12), "recv 55 " + u16(0));
    object->setMember(score, legacy.number(2));
    EXPECT_EQ(breakReason(), "0200");
    client.command("send 15");
    EXPECT_EQ(breakReason(), "0000");

    object->deleteMember(score);
    EXPECT_EQ(serveUntil("recv 11 ").back(), "recv 11 " + u64(id) + text("score"));
    object->setMember(score, legacy.number(3));
    EXPECT_EQ(object->findSlot(score)->watchFlags, 2);
    EXPECT_EQ(object->findSlot(score)->watchTag, 7);
    EXPECT_EQ(breakReason(), "0200");
    client.command("send 15");
    EXPECT_EQ(breakReason(), "0000");
    EXPECT_EQ(watch("score", 0, 0), "recv 55 " + u16(1) + u16(2) + u16(7) + u16(0) + u16(0) + u64(id) + text("score"));
    object->setMember(score, legacy.number(4));
    EXPECT_EQ(breakReason(), "0000");

    legacy::ScriptObject* child = legacy.newPlainObject();
    object->setMemberByName("child", player::LegacyRuntime::objectValue(child));
    EXPECT_EQ(watch("child", 2, 9).substr(0, 28), "recv 55 " + u16(1) + u16(0) + u16(0) + u16(2) + u16(9));
    EXPECT_EQ(child->aux().watchFlags, 2);
    EXPECT_EQ(object->findSlot(legacy.name("child"))->watchFlags, 0);
    object->setMemberByName("copy", player::LegacyRuntime::objectValue(child));
    EXPECT_EQ(breakReason(), "0200");
    client.command("close");
}

// A client that connects again hears first of the objects the last one was told of (each with
// its members) and not of those that died; the global objects' members follow the placed clips.
TEST_F(LegacyDebuggerTest, ANewConnectionHearsOfTheObjectsTheLastOneKnew)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    legacy::HeldValue kept(legacy.context(), player::LegacyRuntime::objectValue(legacy.newPlainObject()));
    const uint64_t keptId = idOf(kept.object());
    kept.object()->setMemberByName("n", legacy.number(5));
    const uint64_t droppedId = idOf(legacy.newPlainObject());
    legacy::ScriptObject* global = legacy.getGlobalObject();
    global->setMemberByName("answer", legacy.number(42));
    serveUntil("recv 28 " + u64(idOf(global)));
    legacy.context().collector().collect(false);

    client.command("send 13 00");
    serveUntil("eof");
    player->settings().setBool("debuggerDontShow", false);
    ASSERT_TRUE(reconnect([&] { player->debuggerSession()->setMoviePassword("again"); }));
    const std::vector<std::string> heard = serveUntil("recv 13 feffffff");
    const auto at = [&](const std::string& prefix, ptrdiff_t from = 0) {
        return std::find_if(heard.begin() + from, heard.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }) -
               heard.begin();
    };
    const auto end = ptrdiff_t(heard.size());
    const auto created = at("recv 3 " + u64(keptId));
    const auto member = at("recv 28 " + u64(keptId) + text("n"));
    const auto placed = at("recv 13 ");
    const auto answer = at("recv 28 " + u64(idOf(global)) + text("answer"), placed);
    EXPECT_LT(created, member);
    EXPECT_LT(member, placed);
    EXPECT_LT(placed, answer);
    EXPECT_LT(answer, end - 1);
    EXPECT_EQ(at("recv 3 " + u64(droppedId)), end) << "a dead object is told of again";
    client.command("close");
}

// First-generation code runs in no action frames here: a frame request answers that there is
// none, and a movie's constant pool is empty.
TEST_F(LegacyDebuggerTest, FirstGenerationCodeShowsNoFrameAndNoConstantPool)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    client.command("send 26 " + u32(0));
    EXPECT_EQ(serveUntil("recv 31 ").back(), "recv 31 ffffffff");
    client.command("send 39 0000");
    EXPECT_EQ(serveUntil("recv 43 ").back(), "recv 43 0000" "00000000");
    client.command("close");
}

// A sound refused to code of another domain tells the debugger whose it was for the changes
// (methods 3 to 6) and the tags (32, for an attached sound); the reads say nothing.
TEST_F(LegacyDebuggerTest, ASoundsRefusedChangesAreToldWithItsMoviesUrl)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the waiting panel listens in debug builds only";
#endif
    player::LegacyRuntime& legacy = runtime();
    legacy::ScriptAtom soundClass;
    legacy.makeNativeFunction(500, 17, true, soundClass);
    legacy::ScriptAtom sound;
    ASSERT_TRUE(legacy.construct(legacy::LegacyContext::asObject(soundClass), sound));
    const legacy::HeldValue kept(legacy.context(), sound);
    const auto call = [&](uint32_t method, std::vector<legacy::ScriptAtom> arguments) {
        legacy::ScriptAtom function;
        legacy.makeNativeFunction(500, method, false, function);
        legacy::ScriptAtom result;
        legacy.callFunction(legacy::LegacyContext::asObject(function), kept.object(), arguments.data(), int(arguments.size()), result);
    };
    call(7, {legacy.string("beep")});
    legacy.securityContext = legacy.addSecurityContext(legacy.getGlobalObject()->domain() + 1, false);
    const std::string refused = "recv 24 " + text("file:///main.mov");
    for (uint32_t method : {0u, 3u, 4u, 5u, 6u, 32u}) {
        call(method, {legacy.number(10)});
        // The answer to a request after each call closes what the call told.
        client.command("send 35");
        const std::vector<std::string> heard = serveUntil("recv 40 ");
        EXPECT_EQ(std::count(heard.begin(), heard.end(), refused), method != 0) << method;
    }
    legacy.securityContext = nullptr;
    client.command("close");
}

TEST(WorkerSandboxTest, AWorkerRunsInItsCreatorsSandboxLoweredByTheOneItAskedFor)
{
    struct Case {
        int32_t inherited, requested, expected;
    };
    const Case cases[] = {
        {net::applicationSandbox, net::applicationSandbox, net::applicationSandbox},
        {net::applicationSandbox, net::localWithNetworkSandbox, net::localWithNetworkSandbox},
        {net::localWithNetworkSandbox, net::applicationSandbox, net::localWithNetworkSandbox},
        {net::remoteSandbox, net::localWithNetworkSandbox, net::remoteSandbox},
        {net::localTrustedSandbox, 0, net::localTrustedSandbox},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkerSystemServices::workerSandbox(c.inherited, c.requested), c.expected) << c.inherited << " " << c.requested;
}

TEST(WorkerWindowTest, KeepsItsSizeAndIgnoresEveryRequestToChange)
{
    WorkerWindow window;
    window.setSize(320, 200);
    EXPECT_EQ(window.clientBounds(), (display::SRECT {0, 320, 0, 200}));
    window.setClientBounds({10, 110, 20, 70});
    EXPECT_EQ(window.clientBounds(), (display::SRECT {0, 100, 0, 50}));
    window.close();
    window.minimize();
    EXPECT_TRUE(window.isActive());
    EXPECT_FALSE(window.isClosed());
    // Its view client has no screen area.
    std::unique_ptr<coreplayer::ViewClient> client = window.createViewClient(nullptr);
    display::SRECT rect {1, 2, 3, 4};
    client->getClientRect(rect);
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_EQ(rect.ymax, display::SRECT::emptyEdge);
}

class WorkerViewClientTest : public testing::ShellTest
{
};

// The worker's display context is software only: the descriptor's OpenGL ES engines get none, and
// a size the surface cannot hold is refused rather than made.
TEST_F(WorkerViewClientTest, MakesASoftwareDisplayContextOnlyForTheCpuEngine)
{
    for (const char* mode : {"cpu", "gpu", "direct"}) {
        SCOPED_TRACE(mode);
        useInfo(std::string("{'CFBundleIdentifier': 'org.example.Game', 'renderMode': '") + mode + "'}");
        WorkerWindow window;
        std::unique_ptr<coreplayer::ViewClient> client = window.createViewClient(nullptr);
        std::unique_ptr<ViewDisplayContext> context(client->createDisplayContext(false, 0, {0, 64, 0, 32}, {0, 64, 0, 32}));
        if (std::string(mode) != "cpu") {
            EXPECT_EQ(context, nullptr);
            continue;
        }
        ASSERT_NE(context, nullptr);
        auto& software = static_cast<WorkerDisplayContext&>(*context);
        ASSERT_TRUE(software.backingSurfaceValid());
        EXPECT_EQ(software.surface()->format(), CTPlayerConfiguration::pixelFormat());
        EXPECT_EQ(software.backingWidth(), 64);
        EXPECT_EQ(software.backingHeight(), 32);
        EXPECT_TRUE(software.beginFrame(1));
        ASSERT_TRUE(software.resize(10, 5, 10, 5));
        EXPECT_EQ(software.surface()->width(), 10);
        EXPECT_EQ(software.surface()->height(), 5);
        EXPECT_FALSE(software.resize(0, 5, 0, 5));
        EXPECT_FALSE(software.beginFrame(1)) << "a failed resize leaves no backing";

        const display::SRECT refused[] = {display::SRECT(), {0, 0, 0, 32}, {0, 64, 10, 10}, {0, 0x7FFFFFE, 0, 0x7FFFFFE}};
        for (const display::SRECT& size : refused)
            EXPECT_EQ(client->createDisplayContext(false, 0, size, size), nullptr) << size.xmax << "x" << size.ymax;
    }
}

TEST_F(WorkerViewClientTest, MakesOffscreenBitmapSurfacesOfTheGivenGeometry)
{
    WorkerWindow window;
    std::unique_ptr<coreplayer::ViewClient> base = window.createViewClient(nullptr);
    auto& client = static_cast<coreplayer::WorkerViewClient&>(*base);
    struct Case {
        int32_t format, width, height, bottomUp;
        bool made;
    };
    const Case cases[] = {
        {2, 16, 8, 0, true}, {0, 16, 8, 1, true}, {1, 1, 1, 0, true},
        {7, 16, 8, 0, false}, {2, 0, 8, 0, false}, {2, 16, -3, 0, false}, {2, 1 << 20, 1 << 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.format << " " << c.width << "x" << c.height << " " << c.bottomUp);
        std::unique_ptr<render::BitmapSurface> surface = client.createOffscreenSurface(c.format, c.width, c.height, c.bottomUp);
        ASSERT_EQ(surface != nullptr, c.made);
        if (!surface)
            continue;
        EXPECT_EQ(surface->format(), c.format);
        EXPECT_EQ(surface->width(), c.width);
        EXPECT_EQ(surface->height(), c.height);
        EXPECT_EQ(surface->bottomUp(), c.bottomUp != 0);
        EXPECT_TRUE(surface->isValid());
    }
}

} // namespace
} // namespace platform
