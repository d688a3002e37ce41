#include "tests/game/GameScriptFixture.h"

#include "game/services/ServiceExtension.h"
#include "game/services/ServiceLog.h"
#include "game/services/StoreLinks.h"
#include "platform/host/uikit/Application.h"

#include "PlayerApiFixtureBlock.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/services/ServiceLog.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/ConsoleSink.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::testing {
namespace {

using Lines = std::vector<std::string>;

class ServicesTest : public GameScriptTest {
protected:
    vm::Atom staticCall(const char* type, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        return callMember(definition(type), name, arguments);
    }
    void setCapability(const char* name, const char* value)
    {
        player::CapabilityMember member;
        member.kind = player::CapabilityMember::kString;
        member.text = value;
        storing.capabilities[name] = member;
    }
};

TEST_F(ServicesTest, DelaysOfEqualLengthFireInCreationOrderWhenTheyRunOut)
{
    std::vector<std::string> fired;
    vm::VMObject* first = scriptFunction([&](int32_t argc, vm::Atom* argv) {
        fired.push_back("first " + std::to_string(argc) + " " + textOf(argv[1]));
    });
    vm::VMObject* second = scriptFunction([&](int32_t, vm::Atom*) { fired.push_back("second"); });
    EXPECT_EQ(errorOf([&] {
                  staticCall("com.hvx.utils.Delay", "doIt", {core->intToAtom(5000), first->toAtom(), text("arg")->toAtom()});
                  staticCall("com.hvx.utils.Delay", "doIt", {core->intToAtom(5000), second->toAtom()});
              }),
              "");
    runTimersFor(4999);
    EXPECT_TRUE(fired.empty());
    runTimersFor(1);
    EXPECT_EQ(fired, (Lines {"first 1 arg", "second"}));
    runTimersFor(6000);
    EXPECT_EQ(fired.size(), 2u) << "a delay fires once";
}

TEST_F(ServicesTest, TracedLinesCarryTheirPrefix)
{
    std::string console;
    core->setConsoleSink(new (collector) api::testing::RecordingConsole(console));
    staticCall("com.hvx.utils.Log", "traced", {text("a")->toAtom(), core->intToAtom(3)});
    staticCall("com.hvx.utils.Log", "traced", {});
    EXPECT_EQ(console, "Traced Log:\ta 3\nTraced Log:\t\n");
}

TEST_F(ServicesTest, DeviceFactsComeFromThePlayersVersionAndModel)
{
    const struct {
        const char* version;
        const char* os;
        bool iOS, android, lowApple;
    } cases[] = {
        {"IOS 19,0,0,169", "iPhone OS 8.1 iPhone7,2", true, false, false},
        {"IOS 19,0,0,169", "iPhone OS 6.1 iPhone4,1", true, false, true},
        {"AND 19,0,0,169", "Linux 3.4", false, true, false},
        {"LNX 19,0,0,169", "Linux", false, false, false},
    };
    for (const auto& c : cases) {
        setCapability("version", c.version);
        setCapability("os", c.os);
        EXPECT_EQ(staticCall("com.hvx.utils.DeviceUtil", "isIOS") == vm::kTrueAtom, c.iOS) << c.version;
        EXPECT_EQ(staticCall("com.hvx.utils.DeviceUtil", "isAndroid") == vm::kTrueAtom, c.android) << c.version;
        EXPECT_EQ(staticCall("com.hvx.utils.DeviceUtil", "isLowAppleProduct") == vm::kTrueAtom, c.lowApple) << c.os;
    }
}

TEST_F(ServicesTest, EachOutsideCallIsLoggedOnceWithItsArguments)
{
    extensions::ServiceLog::shared().clear();
    ASSERT_EQ(errorOf([&] {
                  const vm::Atom ads = staticCall("com.hvx.ads.AdIosUtil", "getInstance");
                  EXPECT_EQ(staticCall("com.hvx.ads.AdIosUtil", "getInstance"), ads) << "one instance";
                  callMember(ads, "showInterstitialAd", {});
                  callMember(ads, "showBannerAd", {vm::kTrueAtom});
                  for (const char* name : {"init", "rate", "showRateDialog", "tryPromotion_gameing", "share_only"})
                      staticCall("com.hvx.share.ShareUtil", name);
                  callMember(staticCall("com.hvx.share.Social_IOS_quorvel_tne", "getInstance"), "init", {});
                  callMember(staticCall("com.hvx.keyboard.KeyboardManager", "getInstance"), "initialize", {});
                  staticCall("com.hvx.analytics.GameFlurry", "startSession");
                  staticCall("com.hvx.analytics.GameFlurry", "logFinishGame", {core->intToAtom(350)});
              }),
              "");
    EXPECT_EQ(ServiceLog::lines(), (Lines {"AdIosUtil.showInterstitialAd()", "AdIosUtil.showBannerAd(true)", "ShareUtil.init()",
                                           "ShareUtil.rate()", "ShareUtil.showRateDialog()", "ShareUtil.tryPromotion_gameing()",
                                           "ShareUtil.share_only()", "Social_IOS_quorvel_tne.init()", "KeyboardManager.initialize()",
                                           "GameFlurry.startSession()", "GameFlurry.logFinishGame(350)"}));
    EXPECT_EQ(extensions::ServiceLog::shared().lines(), ServiceLog::lines()) << "every call went through the extension";
}

TEST_F(ServicesTest, WithoutTheServicesExtensionACallReachesNothing)
{
    extensions::ExtensionRegistry* installed = extensions::ExtensionRegistry::process();
    ASSERT_NE(installed, nullptr);
    ServiceExtension::uninstall();
    EXPECT_EQ(errorOf([&] { staticCall("com.hvx.share.ShareUtil", "rate"); }), "");
    EXPECT_TRUE(ServiceLog::lines().empty());
    ServiceExtension::install(*installed, "");
    EXPECT_EQ(errorOf([&] { staticCall("com.hvx.share.ShareUtil", "rate"); }), "");
    EXPECT_EQ(ServiceLog::lines(), (Lines {"ShareUtil.rate()"}));
}

TEST_F(ServicesTest, TheBuiltInManifestHasBothSwitchesOffAndTheLoadIsHttps)
{
    const vm::Atom consts = definition("com.hvx.model.LibConsts");
    EXPECT_TRUE(vm::atomIsNull(member(consts, "manifest")));
    const vm::Atom loader = toplevel->getClassByName(toplevel->movieDomainEnv(), text("com.hvx.manifest.ManifestUtil_IOS"))->toAtom();
    vm::Atom argv[1] = {loader};
    const vm::Atom manifestUtil = static_cast<vm::ClassClosure*>(vm::atomPointer(loader))->construct(0, argv);
    ASSERT_EQ(errorOf([&] { callMember(manifestUtil, "initialize", {text("")->toAtom()}); }), "");
    const vm::Atom manifest = member(consts, "manifest");
    ASSERT_FALSE(vm::atomIsNullOrUndefined(manifest));
    EXPECT_EQ(member(manifest, "is_show_promotion_on_start"), vm::kFalseAtom);
    EXPECT_EQ(member(manifest, "is_show_banner_on_game_view"), vm::kFalseAtom);
    const Lines lines = ServiceLog::lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ManifestUtil_IOS.initialize(\"\")");
    EXPECT_EQ(lines[1].rfind("ManifestUtil_IOS.load(https://", 0), 0u) << lines[1];
}

TEST_F(ServicesTest, MoreGamesOpensOnlyTheStoresPagesThroughTheRecordingOpener)
{
    platform::ui::Application& application = platform::ui::Application::shared();
    application.reset();
    staticCall("com.hvx.share.ShareUtil", "MOREGAMES");
    EXPECT_EQ(application.log(), (Lines {std::string("openURL ") + StoreLinks::kDefaultMoreGames}));
    EXPECT_EQ(ServiceLog::lines(), (Lines {"ShareUtil.MOREGAMES()", std::string("ShareUtil.openURL(") + StoreLinks::kDefaultMoreGames + ")"}));

    // A listing from the manifest that is not the store's own page is refused.
    const vm::Atom manifestClass = definition("com.hvx.model.AdManifest");
    vm::Atom argv[1] = {manifestClass};
    const vm::Atom manifest = static_cast<vm::ClassClosure*>(vm::atomPointer(manifestClass))->construct(0, argv);
    toplevel->setPublicProperty(manifest, text("more_games_url"), text("http://games.example/list")->toAtom());
    toplevel->setPublicProperty(definition("com.hvx.model.LibConsts"), text("manifest"), manifest);
    ServiceLog::clear();
    application.reset();
    staticCall("com.hvx.share.ShareUtil", "MOREGAMES");
    EXPECT_TRUE(application.log().empty());
    EXPECT_EQ(ServiceLog::lines(), (Lines {"ShareUtil.MOREGAMES()", "ShareUtil.MOREGAMES refused http://games.example/list"}));
    application.reset();
}

TEST_F(ServicesTest, TheScrollBarMasksItsContentAndHidesSliderAndTrack)
{
    using ApiClassId = api::PlayerApiFixtureBlock::ClassId;
    vm::Atom clips[4];
    for (vm::Atom& clip : clips)
        ASSERT_EQ(errorOf([&] { clip = construct(ApiClassId::MovieClip, {}); }), "");
    const vm::Atom scrollbarClass = definition("com.vellorin.Scrollbar");
    vm::Atom argv[1] = {scrollbarClass};
    vm::Atom scrollbar = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { scrollbar = static_cast<vm::ClassClosure*>(vm::atomPointer(scrollbarClass))->construct(0, argv); }), "");
    ASSERT_EQ(errorOf([&] { callMember(scrollbar, "init", {clips[0], clips[1], clips[2], clips[3]}); }), "");
    EXPECT_EQ(member(clips[2], "visible"), vm::kFalseAtom);
    EXPECT_EQ(member(clips[3], "visible"), vm::kFalseAtom);
}

TEST_F(ServicesTest, StatisticsStartEmptyFromTheGamesSharedObject)
{
    const vm::Atom consts = definition("com.hvx.model.LibConsts");
    EXPECT_EQ(core->atomToNumber(member(consts, "frameRate")), 30);
    EXPECT_EQ(textOf(member(consts, "SHARED_OBJECT_NAME")), "ravelmoor_game");
    const vm::Atom statsClass = definition("com.hvx.model.MyStatistics");
    vm::Atom argv[1] = {statsClass};
    const vm::Atom stats = static_cast<vm::ClassClosure*>(vm::atomPointer(statsClass))->construct(0, argv);
    ASSERT_EQ(errorOf([&] { callMember(stats, "initialize", {}); }), "");
    EXPECT_EQ(core->atomToNumber(member(member(stats, "levels"), "length")), 0);
    EXPECT_EQ(core->atomToNumber(member(stats, "hints")), 0);
}

// What the player stored in the game's shared object is what the record loads.
TEST_F(ServicesTest, StatisticsLoadTheLevelsAndHintsOfTheGamesSharedObject)
{
    const vm::Atom stored = callMember(definition("skellan.net.SharedObject"), "getLocal", {text("ravelmoor_game")->toAtom()});
    const vm::Atom data = member(stored, "data");
    vm::Atom levels[2] = {core->intToAtom(3), core->intToAtom(5)};
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    toplevel->setPublicProperty(data, text("levels"), arrays->newArrayFromValues(levels, 2)->toAtom());
    toplevel->setPublicProperty(data, text("hints"), core->intToAtom(4));

    const vm::Atom statsClass = definition("com.hvx.model.MyStatistics");
    vm::Atom argv[1] = {statsClass};
    const vm::Atom stats = static_cast<vm::ClassClosure*>(vm::atomPointer(statsClass))->construct(0, argv);
    ASSERT_EQ(errorOf([&] { callMember(stats, "initialize", {}); }), "");
    EXPECT_EQ(textOf(member(stats, "levels")), "3,5");
    EXPECT_EQ(core->atomToNumber(member(stats, "hints")), 4);
}

} // namespace
} // namespace game::testing
