#include "platform/ios/app/DeviceSystemServices.h"
#include "platform/ios/app/PlayerSoundHost.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/URLRequest.h"
#include "tests/platform/ios/shell/ShellTest.h"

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

} // namespace
} // namespace platform
