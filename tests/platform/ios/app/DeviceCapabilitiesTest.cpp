#include "platform/ios/app/DeviceCapabilities.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include "api/natives/system/DragManager.h"

namespace platform {
namespace {

class DeviceCapabilitiesTest : public testing::ShellTest
{
protected:
    // An iPhone 6 on iOS 8.1 at scale 2, the display at full resolution.
    void usePhone(const std::vector<std::string>& languages = {"en"})
    {
        useProfile("iphone5-ios7");
        profile().machine = "iPhone7,2";
        profile().systemVersion = "8.1";
        profile().screenWidth = 375;
        profile().screenHeight = 667;
        profile().preferredLanguages = languages;
        useInfo("{'CTRequestedDisplayResolution': 'high'}");
    }

    std::string text(const DeviceCapabilities& capabilities, const char* name)
    {
        const player::CapabilityMember member = capabilities.member(name);
        EXPECT_EQ(member.kind, player::CapabilityMember::kString) << name;
        return member.text;
    }

    player::ASyncManager async;
};

TEST_F(DeviceCapabilitiesTest, APhoneReportsItsSystemModelAndScreen)
{
    usePhone();
    CTPlayer player(async, nullptr);
    player.rootContentVersion = 8;
    DeviceCapabilities v8(player);
    EXPECT_EQ(text(v8, "version"), "IOS 19,0,0,169");
    EXPECT_EQ(text(v8, "manufacturer"), "Orvandel iOS");
    EXPECT_EQ(text(v8, "os"), "iPhone OS 8.1 iPhone7,2");
    EXPECT_EQ(text(v8, "cpuArchitecture"), "ARM");
    EXPECT_EQ(text(v8, "playerType"), "Desktop");
    EXPECT_EQ(v8.member("screenDPI").number, 326);
    EXPECT_EQ(v8.member("screenResolutionX").number, 750);
    EXPECT_EQ(v8.member("screenResolutionY").number, 1334);
    EXPECT_TRUE(v8.member("hasTLS").boolean);
    EXPECT_FALSE(v8.member("hasPrinting").boolean);
    EXPECT_EQ(v8.member("hasPrinting").kind, player::CapabilityMember::kBoolean);
    EXPECT_EQ(v8.member("noSuchCapability").kind, player::CapabilityMember::kMissing);
    // The server string is the player's own, byte for byte.
    EXPECT_EQ(text(v8, "serverString"), player.serverString);
    EXPECT_EQ(player.serverString.rfind("A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2019%2C0%2C0%2C169"
                                        "&M=Orvandel%20iOS&R=750x1334&COL=color&AR=1&OS=iPhone%20OS%208.1%20iPhone7,2&ARCH=ARM",
                                        0),
              0u)
        << player.serverString;
    EXPECT_NE(player.serverString.find("&DP=326"), std::string::npos) << player.serverString;

    player.rootContentVersion = 9;
    DeviceCapabilities v9(player);
    EXPECT_EQ(text(v9, "manufacturer"), "Quorvel iOS");
    EXPECT_EQ(text(v9, "serverString"), player.serverString);
}

TEST_F(DeviceCapabilitiesTest, ScaleThreeOnIos8Is401Dpi)
{
    useProfile("iphone6plus-ios8");
    profile().systemVersion = "8.1";
    useInfo("{'CTRequestedDisplayResolution': 'high'}");
    CTPlayer player(async, nullptr);
    EXPECT_EQ(DeviceCapabilities(player).member("screenDPI").number, 401);
}

TEST_F(DeviceCapabilitiesTest, TheLanguageComesFromTheFirstPreferredLanguage)
{
    struct Case
    {
        const char* first;
        const char* code;
    };
    for (const Case& c : {Case {"zh-Hant-HK", "zh-TW"}, Case {"pt-BR", "pt"}, Case {"sr-Latn", "xu"}}) {
        usePhone({c.first, "en"});
        CTPlayer player(async, nullptr);
        DeviceCapabilities capabilities(player);
        EXPECT_EQ(text(capabilities, "language"), c.code) << c.first;
        const player::CapabilityMember languages = capabilities.member("languages");
        ASSERT_EQ(languages.elements.size(), 2u);
        EXPECT_EQ(languages.elements[0].text, c.first);
    }
}

TEST_F(DeviceCapabilitiesTest, TheIosFactoryMakesNoDragAndDrop)
{
    IosPlatformFactory factory;
    std::unique_ptr<api::DragManager> drag = factory.makeDragManager();
    EXPECT_FALSE(drag->isSupported());
    EXPECT_EQ(drag->dropAction(), api::DragManager::kNone);
    EXPECT_FALSE(drag->isDragging());
    EXPECT_EQ(drag->dragInitiator(), nullptr);
    EXPECT_TRUE(api::PlatformFactory().makeDragManager()->isSupported());
}

} // namespace
} // namespace platform
