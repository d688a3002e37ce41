#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/URLRequest.h"
#include "storage/SharedObjectRemote.h"
#include "tests/platform/ios/shell/ShellTest.h"
#include "tests/storage/RecordingSharedObjectConnection.h"

#include "api/natives/system/NativeDragHelper.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/ScriptObject.h"

#include <sys/stat.h>

#include <memory>

namespace platform {
namespace {

class DeviceSystemServicesTest : public testing::ShellTest
{
protected:
    // The game's movie as the application's own content.
    storage::SharedObjectOrigin gameOrigin(DeviceSystemServices& services)
    {
        storage::SharedObjectOrigin origin;
        origin.url = "app:/movie.swf";
        origin.sandbox = storage::SharedObjectOrigin::Sandbox::application;
        origin.applicationSandbox = services.applicationSandbox();
        return origin;
    }

    player::ASyncManager async;
    legacy::LegacyContext context {10};
};

TEST_F(DeviceSystemServicesTest, AnswersFromThePlayerTheApplicationAndTheDevice)
{
    CTPlayer player(async, nullptr);
    PlayerSoundHost sound;
    {
        DeviceSystemServices services(player, &sound);
        EXPECT_EQ(player.systemServices, &services);
        ASSERT_NE(player.platformFactory, nullptr);
        EXPECT_FALSE(player.platformFactory->makeDragHelper()->isSupported());
        EXPECT_EQ(services.soundHost(), &sound);
        EXPECT_EQ(services.sharedObjectHost(), &services);

        EXPECT_EQ(services.applicationId(), CTAppDescriptor::activeDescriptor().appID());
        EXPECT_EQ(services.publisherId(), "");
        EXPECT_EQ(services.storageBaseDirectory(), host().container().applicationSupport());
        EXPECT_EQ(services.sandboxType(nullptr), player::PlayerSystemServices::kApplication);
        EXPECT_EQ(services.capabilityMember("os").kind, player::CapabilityMember::kString);
        EXPECT_EQ(services.capabilityMember("serverString").text, player.serverString);
        EXPECT_EQ(services.capabilityMember("noSuchCapability").kind, player::CapabilityMember::kMissing);

        // Script navigations reach the player's URL request queue.
        player::NavigationRequest request;
        request.url = "https://example.com/more";
        request.window = "_blank";
        EXPECT_TRUE(services.addUrlRequest(request));
        ASSERT_NE(player.urlRequestHead, nullptr);
        EXPECT_EQ(player.urlRequestHead->url, "https://example.com/more");
        EXPECT_EQ(player.urlRequestHead->target, "_blank");

        // The profiler's redraw regions reach the player's displays.
        services.showRedrawRegions(true, 0xff00ff00);
        EXPECT_TRUE(player.movieContent().tree().redrawRegionsShown);
        EXPECT_EQ(player.movieContent().mainList().redrawRegionColor, 0xff00ff00u);
    }
    EXPECT_EQ(player.systemServices, nullptr);
    EXPECT_EQ(player.platformFactory, nullptr);
    // Gone, it is no longer among the frame's services.
    player.movieStarted = true;
    player.doPlay(0);
}

TEST_F(DeviceSystemServicesTest, TheGamesSaveIsWrittenWhenThePlayerClosesAndReadByTheNextPlayer)
{
    const std::string path = host().container().applicationSupport() + "/" + CTAppDescriptor::activeDescriptor().appID() +
                             "/Local Store/#SharedObjects/movie.swf/Fernhollow3_bat_so.sol";
    {
        CTPlayer player(async, nullptr);
        legacy::LegacySharedObject save(context, context.newObject());
        auto services = std::make_unique<DeviceSystemServices>(player, nullptr);
        ASSERT_TRUE(services->sharedObjects().createLocal(save, gameOrigin(*services), "Fernhollow3_bat_so", std::nullopt, false));
        EXPECT_EQ(save.filePath, path);
        save.data()->setMemberByName("level", context.makeNumber(7));
        services.reset();
        struct stat file {};
        EXPECT_EQ(::stat(path.c_str(), &file), 0) << "closing the player wrote the object";
    }

    CTPlayer next(async, nullptr);
    legacy::LegacySharedObject loaded(context, context.newObject());
    DeviceSystemServices services(next, nullptr);
    ASSERT_TRUE(services.sharedObjects().createLocal(loaded, gameOrigin(services), "Fernhollow3_bat_so", std::nullopt, false));
    legacy::ScriptSlot* level = loaded.data()->findSlot(context.internUtf8Name("level"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(context.toNumber(level->value), 7);
}

TEST_F(DeviceSystemServicesTest, TheFrameStepSendsRemoteChangesAtTheObjectsPaceAndNeverAtFpsZero)
{
    CTPlayer player(async, nullptr);
    DeviceSystemServices services(player, nullptr);
    storage::SharedObjectList& list = services.sharedObjects();
    storage::SharedObjectOrigin web;
    web.url = "http://www.example.com/games/movie.swf";
    // Made before the object, which leaves the server through it when it goes.
    storage::testing::RecordingSharedObjectConnection connection {"rtmp://media.example.com/chat"};
    legacy::LegacySharedObject room(context, context.newObject());
    ASSERT_TRUE(list.createRemote(room, web, "room", "rtmp://media.example.com/chat", {}, false));
    ASSERT_TRUE(storage::connectSharedObject(list, room, connection, std::nullopt));
    storage::setSharedObjectFps(list, room, 10);
    ASSERT_EQ(connection.sent.size(), 1u) << "the use message";
    player.movieStarted = true;
    // The server's first answer, and each later one, lets the next send go out.
    auto answered = [&room] {
        room.initialSyncPending = false;
        room.awaitingAcknowledgement = false;
    };
    auto change = [&](const char* name) {
        room.data()->setMemberByName(name, context.makeNumber(1));
        room.markChanged(name);
    };
    auto stepMs = [&](uint64_t milliseconds) {
        advanceMs(milliseconds);
        player.doPlay(0);
        return connection.sent.size();
    };

    answered();
    change("a");
    EXPECT_EQ(stepMs(40), 1u) << "10 fps: not before 100 ms";
    EXPECT_EQ(stepMs(70), 2u);
    answered();
    change("b");
    EXPECT_EQ(stepMs(40), 2u);
    EXPECT_EQ(stepMs(70), 3u);

    storage::setSharedObjectFps(list, room, 0);
    answered();
    change("c");
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(stepMs(1000), 3u) << "fps 0 sends nothing by itself";
    storage::setSharedObjectFps(list, room, 0);
    EXPECT_EQ(connection.sent.size(), 4u) << "setFps sends what is pending at once";
}

} // namespace
} // namespace platform
