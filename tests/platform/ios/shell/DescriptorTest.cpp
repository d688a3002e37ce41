#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/UserDefaults.h"
#include "platform/ios/shell/TarnyxBundle.h"
#include "tests/platform/ios/shell/ShellTest.h"

namespace platform {
namespace {

using testing::runPython;
using testing::writeText;

class DescriptorTest : public testing::ShellTest
{
};

TEST_F(DescriptorTest, ForcedCpuRenderModeMatchesMachineNames)
{
    struct Case
    {
        const char* info;
        const char* machine;
        const char* mode;
    };
    const Case cases[] = {
        {"{'renderMode': 'gpu', 'CTForceRenderModeCPUDevices': '  iPad2  iPhone4,1 '}", "iPad2,5", "cpu"},
        {"{'renderMode': 'gpu', 'CTForceRenderModeCPUDevices': '  iPad2  iPhone4,1 '}", "iPhone4,2", "gpu"},
        {"{'renderMode': 'gpu', 'CTForceRenderModeCPUDevices': '  iPad2  iPhone4,1 '}", "iPhone4,1", "cpu"},
        {"{'renderMode': 'cpu', 'CTForceRenderModeCPUDevices': 'iPhone9'}", "iPad2,5", "cpu"},
        {"{'renderMode': 'direct'}", "iPad2,5", "direct"},
        {"{}", "iPad2,5", "auto"},
    };
    for (const Case& c : cases) {
        profile().machine = c.machine;
        useInfo(c.info);
        CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
        EXPECT_EQ(descriptor.renderMode(), c.mode) << c.info << " on " << c.machine;
        profile().machine = "iPad9,9";
        EXPECT_EQ(descriptor.renderMode(), c.mode) << "computed once";
    }
}

TEST_F(DescriptorTest, KeysAndDefaults)
{
    useInfo("{'CFBundleExecutable': 'Game', 'CTMaxSWFMajorVersion': 25, 'CTAutoOrients': True, 'Extensions': ['x.y'],"
            " 'UIApplicationExitsOnSuspend': 'YES'}");
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    EXPECT_EQ(descriptor.incomingDebugPort(), -1);
    EXPECT_EQ(descriptor.incomingDebugPort(), -1);
    EXPECT_EQ(descriptor.maxSWFMajorVersion(), 25);
    EXPECT_TRUE(descriptor.autoOrients());
    EXPECT_TRUE(descriptor.exitsOnSuspend());
    EXPECT_EQ(descriptor.extensions(), std::vector<std::string>{"x.y"});
    EXPECT_EQ(descriptor.initialWindowContent(), "Game.app/Game.swf");
    EXPECT_EQ(descriptor.initialWindowTitle(), "TestApp");
    EXPECT_EQ(descriptor.version(), "1.0");
    EXPECT_EQ(descriptor.appID(), CTAppDescriptor::kDefaultAppId);
    EXPECT_EQ(descriptor.namespaceURI(), std::string(CTAppDescriptor::kNamespaceBase) + "2.7");
    EXPECT_TRUE(descriptor.wantsFullScreen());
    EXPECT_FALSE(descriptor.wantsLandscape());
    EXPECT_TRUE(descriptor.isPadDevice());

    useInfo("{'incomingDebugPort': 7935, 'CTAspectRatio': 'landscape'}");
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().incomingDebugPort(), 7935);
    EXPECT_TRUE(CTAppDescriptor::activeDescriptor().wantsLandscape());
    EXPECT_FALSE(CTAppDescriptor::activeDescriptor().wantsPortrait());
}

TEST_F(DescriptorTest, DisplayResolutionAndScale)
{
    useProfile("iphone5-ios7");
    profile().machine = "iPhone5,2";
    useInfo("{'CTDisplayResolutionExcludedDevices': 'iPhone5'}");
    EXPECT_TRUE(CTUtilities::isHighResSupported());
    EXPECT_EQ(CTUtilities::scale(), 2);

    useInfo("{'CTRequestedDisplayResolution': 'high', 'CTDisplayResolutionExcludedDevices': 'iPhone5'}");
    EXPECT_FALSE(CTUtilities::isHighResSupported());
    EXPECT_EQ(CTUtilities::scale(), 1);
}

TEST_F(DescriptorTest, LaunchImages)
{
    useProfile("iphone5-ios7");
    writeText(bundlePath + "/Default-568h.png", "");
    useInfo("{}");
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().launchImageFileBase(), "Default-568h");
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().defaultImage(), (CTAppDescriptor::LaunchImage{"Default-568h.png", 0}));
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().currentLaunchImage().name, "Default-568h.png");

    useProfile("ipad2-ios7");
    writeText(bundlePath + "/Default-LandscapeLeft.png", "");
    useInfo("{'UIInterfaceOrientation': 'UIInterfaceOrientationLandscapeLeft', 'CTAspectRatio': 'landscape'}");
    CTAppDescriptor::LaunchImage expected{"Default-LandscapeLeft.png", 3};
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().launchImageForDescriptorOrientation(), expected);
    EXPECT_EQ(CTAppDescriptor::activeDescriptor().currentLaunchImage(), expected);
}

TEST_F(DescriptorTest, UtilityNamesAndRotationNotices)
{
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(0), "UIInterfaceOrientation<?>");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(5), "UIInterfaceOrientation<?>");
    EXPECT_EQ(CTUtilities::stringForInterfaceOrientation(3), "UIInterfaceOrientationLandscapeRight");
    EXPECT_EQ(CTUtilities::stringForDeviceOrientation(7), "UIDeviceOrientation<?>");
    for (int id : {0, 79, 102})
        EXPECT_EQ(CTUtilities::stringForLocalizedId(id), "IDS_<?>") << id;
    EXPECT_EQ(CTUtilities::stringForLocalizedId(1), "IDS_CONSOLE_CASE");
    EXPECT_EQ(CTUtilities::stringForLocalizedId(101), "IDS_CONSOLE_USER_ACTION_REQUIRED");

    std::vector<std::string> notices;
    uint64_t observer = ns::NotificationCenter::defaultCenter().addObserver(
        "", nullptr, [&notices](const ns::Notification& notice) {
            if (notice.name.rfind("CTUtilities", 0) == 0)
                notices.push_back(notice.name);
        });
    CTUtilities::interfaceWillRotateToOrientation(1);
    advanceMs(1);
    EXPECT_TRUE(notices.empty());
    CTUtilities::interfaceWillRotateToOrientation(3);
    EXPECT_EQ(notices, std::vector<std::string>{CTUtilities::kWillRotateNotification});
    EXPECT_EQ(CTUtilities::orientation(), 1);
    advanceMs(1);
    EXPECT_EQ(notices.back(), CTUtilities::kDidRotateNotification);
    EXPECT_TRUE(CTUtilities::orientationIsLandscape());
    ns::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(DescriptorTest, FatalErrorAlertEndsTheProcess)
{
    CTUtilities::errorWithTitle("Download Error", "File downloads not supported.", true);
    ASSERT_EQ(ui::AlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::shownAlerts()[0].buttons, std::vector<std::string>{"Thanks"});
    EXPECT_TRUE(exits.empty());
    advanceMs(1);
    EXPECT_EQ(exits, std::vector<int>{1});
}

TEST_F(DescriptorTest, ResourceBundleFindsLocalizedFilesAndCachesTables)
{
    std::string resources = host().container().tmp() + "Resources";
    for (const char* folder : {"", "/fr.lproj", "/en.lproj"})
        ::mkdir((resources + folder).c_str(), 0755);
    writeText(resources + "/fr.lproj/only-fr.nib", "");
    writeText(resources + "/en.lproj/only-en.nib", "");
    runPython("open(sys.argv[1], 'wb').write(codecs.BOM_UTF16_LE + '\"hello\" = \"bonjour\";'.encode('utf-16-le'))",
              resources + "/fr.lproj/Localizable.strings");
    ns::UserDefaults::standard().set(ns::UserDefaults::kLanguagesKey,
                                     ns::PropertyList::array({ns::PropertyList::string("fr-CA"), ns::PropertyList::string("en")}));
    TarnyxBundle bundle(resources);
    EXPECT_EQ(bundle.pathForResource("only-fr", "nib"), resources + "/fr.lproj/only-fr.nib");
    EXPECT_EQ(bundle.pathForResource("only-en", "nib"), resources + "/en.lproj/only-en.nib");
    EXPECT_EQ(bundle.pathForResource("nowhere", "nib"), "");
    EXPECT_EQ(bundle.localizedStringForKey("hello", "", ""), "bonjour");
    EXPECT_EQ(bundle.localizedStringForKey("missing", "", ""), "missing");
    EXPECT_EQ(bundle.localizedStringForKey("missing", "fallback", "Localizable"), "fallback");
    EXPECT_EQ(bundle.tableReads(), 1);
    EXPECT_EQ(TarnyxBundle::languageFolder("zh-Hant-HK"), "zh_Hant");
    ns::UserDefaults::standard().remove(ns::UserDefaults::kLanguagesKey);
}

TEST_F(DescriptorTest, UiTextsReadAlikeInEveryEncoding)
{
    const std::string xml = "<root><asf><str name=\"ok\"><val>OK</val></str><str><val>nameless</val></str>"
                            "<str name=\"empty\"><val></val></str><str name=\"twice\"><val>first</val></str>"
                            "<str name=\"twice\"><val>second</val></str><str name=\"gr\"><val>\u00dcber</val></str>"
                            "<str name=\"amp\"><val><!-- note --><b/>a &amp; b</val></str></asf>"
                            "<other><str name=\"skip\"><val>no</val></str></other></root>";
    std::string base = host().container().tmp();
    writeText(base + "ui.xml", xml);
    const char* encodings[] = {"codecs.BOM_UTF16_BE + t.encode('utf-16-be')", "codecs.BOM_UTF16_LE + t.encode('utf-16-le')",
                               "t.encode('utf-8-sig')", "t.encode('utf-8')"};
    for (const char* encoding : encodings) {
        std::string path = base + "ui-encoded.xml";
        runPython("t = open(sys.argv[1].replace('ui-encoded', 'ui'), encoding='utf-8').read()\n"
                  "open(sys.argv[1], 'wb').write(" + std::string(encoding) + ")",
                  path);
        UITextTable table(path);
        EXPECT_EQ(table.lookup("ok"), "OK") << encoding;
        EXPECT_EQ(table.lookup("gr"), "\u00dcber") << encoding;
        EXPECT_EQ(table.lookup("twice"), "second") << encoding;
        EXPECT_EQ(table.lookup("amp"), "a & b") << encoding;
        EXPECT_EQ(table.lookup("empty"), "") << encoding;
        EXPECT_EQ(table.lookup("skip"), "") << encoding;
        EXPECT_EQ(table.lookup("absent"), "") << encoding;
    }
    std::string broken = base + "broken.xml";
    writeText(broken, "<root><asf>");
    UITextTable table(broken);
    EXPECT_EQ(table.lookup("ok"), "");
    EXPECT_FALSE(table.loaded());
    writeText(broken, xml);
    EXPECT_EQ(table.lookup("ok"), "OK");
}

} // namespace
} // namespace platform
