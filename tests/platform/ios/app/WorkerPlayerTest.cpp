// Workers with players of their own: a main movie starts a worker from a movie's bytes, and the two
// talk through message channels and shared properties while the main player steps on the manual
// clock and the worker's player runs on its thread.

#include "tests/platform/HeapHostTest.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "tests/platform/ios/app/workerfixture/WorkerMovies.h"
#include "tests/player/core/HeadlessPlayer.h"

#include "platform/ios/app/PlayerIsolate.h"
#include "platform/ios/app/WorkerDisplayContext.h"
#include "platform/ios/app/WorkerSystemServices.h"
#include "platform/ios/app/WorkerWindow.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/app/PlayerScriptCore.h"
#include "platform/ios/app/RootMovie.h"
#include "player/core/ASyncManager.h"

#include "vm/concurrent/Aggregate.h"

#include "net/security/SecurityDomain.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    std::mutex lock;
    std::condition_variable wake;
    bool notified = false;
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
        player = std::make_unique<MainPlayer>(async, &*collector);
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
