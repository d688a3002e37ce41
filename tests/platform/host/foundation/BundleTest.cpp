#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/PropertyList.h"
#include "platform/host/foundation/StringsFile.h"
#include "platform/host/foundation/UserDefaults.h"
#include "platform/host/testing/HostTest.h"
#include "tests/platform/host/foundation/FixtureFiles.h"

#include <sys/stat.h>

namespace platform::ns {
namespace {

using platform::testing::runPython;
using platform::testing::writeInfoPlist;
using platform::testing::writeText;

class BundleTest : public host::testing::HostTest
{
protected:
    std::string folder(const std::string& name)
    {
        std::string path = host().container().tmp() + name;
        ::mkdir(path.c_str(), 0755);
        return path;
    }
};

TEST_F(BundleTest, ReadsInfoPlistWrittenByPlistlib)
{
    std::string path = folder("App.app");
    writeInfoPlist(path, "{'CFBundleIdentifier': 'org.example.Game', 'CTAutoOrients': True, 'incomingDebugPort': 7935,"
                         " 'Extensions': ['a', 'b'], 'UIBackgroundModes': ['audio'], 'Ratio': 1.5,"
                         " 'Nested': {'k': 'v & <w>'}}");
    writeText(path + "/Default.png", "");
    Bundle bundle;
    std::string error;
    ASSERT_TRUE(Bundle::open(path + "/", bundle, error)) << error;
    EXPECT_EQ(bundle.bundlePath(), path);
    EXPECT_EQ(bundle.bundleIdentifier(), "org.example.Game");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("CTAutoOrients")->boolValue());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("incomingDebugPort")->intValue(), 7935);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Extensions")->items().size(), 2u);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Ratio")->realValue(), 1.5);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Nested")->find("k")->text(), "v & <w>");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("absent"), nullptr);
    EXPECT_EQ(bundle.pathForResource("Default", "png"), path + "/Default.png");
    EXPECT_EQ(bundle.pathForResource("Default-568h", "png"), "");

    // Our writer's output reads back to the same value.
    PropertyList again;
    ASSERT_TRUE(PropertyList::fromXml(bundle.infoDictionary().toXml(), again, error)) << error;
    EXPECT_EQ(again, bundle.infoDictionary());
}

TEST_F(BundleTest, MissingOrMalformedBundleNamesFileAndLine)
{
    struct Case
    {
        const char* plist; // null: no Info.plist
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "/Info.plist: No such file or directory"},
        {"<?xml version=\"1.0\"?>\n<plist>\n<dict>\n<key>a</key>\n</plist>\n", "/Info.plist:5: mismatched tag"},
        {"<plist><dict><key>a</key><string>x</string><key>b</key></dict></plist>", "/Info.plist:1: key without a value"},
        {"<plist>\n<array><integer>12x</integer></array></plist>", "/Info.plist:2: bad integer '12x'"},
        {"<plist><array/></plist>", "/Info.plist:1: the top value must be a dictionary"},
        {"<html/>", "/Info.plist:1: the root element must be plist, not html"},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string path = folder("Bad" + std::to_string(index++) + ".app");
        if (c.plist)
            writeText(path + "/Info.plist", c.plist);
        Bundle bundle;
        std::string error;
        EXPECT_FALSE(Bundle::open(path, bundle, error));
        EXPECT_EQ(error, path + c.expected) << (c.plist ? c.plist : "(none)");
    }
    Bundle bundle;
    std::string error;
    EXPECT_FALSE(Bundle::open(host().container().tmp() + "nowhere", bundle, error));
    EXPECT_NE(error.find("not a bundle folder"), std::string::npos);
}

TEST_F(BundleTest, BooleanAndNumberReadingsOfTexts)
{
    struct Case
    {
        PropertyList value;
        bool boolean;
        int32_t number;
    };
    const Case cases[] = {
        {PropertyList::string("YES"), true, 0},   {PropertyList::string("no"), false, 0},
        {PropertyList::string(" 42x"), true, 42}, {PropertyList::string("-0"), false, 0},
        {PropertyList::real(2.9), true, 2},       {PropertyList::integer(5000000000), true, 2147483647},
        {PropertyList::boolean(true), true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.boolValue(), c.boolean) << c.value.toXml();
        EXPECT_EQ(c.value.intValue(), c.number) << c.value.toXml();
    }
}

TEST_F(BundleTest, StringsTablesInEveryEncodingReadAlike)
{
    std::string base = folder("strings");
    writeText(base + "/source.txt", R"(/* comment */
"greeting" = "Gr\U00fc\U00dfe \"du\"";
// line comment
bare.key = "中";
"same";
)");
    std::map<std::string, std::string> tables[3];
    const char* encodings[] = {"codecs.BOM_UTF16_BE + t.encode('utf-16-be')", "codecs.BOM_UTF16_LE + t.encode('utf-16-le')",
                               "t.encode('utf-8-sig')"};
    for (int i = 0; i < 3; ++i) {
        std::string path = base + "/t" + std::to_string(i) + ".strings";
        runPython("t = open(sys.argv[1].rsplit('/', 1)[0] + '/source.txt', encoding='utf-8').read()\n"
                  "open(sys.argv[1], 'wb').write(" + std::string(encodings[i]) + ")",
                  path);
        std::string error;
        ASSERT_TRUE(StringsFile::load(path, tables[i], error)) << error;
    }
    std::map<std::string, std::string> expected{
        {"greeting", "Gr\u00fc\u00dfe \"du\""}, {"bare.key", "\u4e2d"}, {"same", "same"}};
    for (const auto& table : tables)
        EXPECT_EQ(table, expected);

    std::map<std::string, std::string> table;
    std::string error;
    EXPECT_FALSE(StringsFile::parse("\"a\" = \"b\";\n\"c\" = \"d\"\n", table, error));
    EXPECT_EQ(error, "line 3: expected ';'");
    EXPECT_FALSE(StringsFile::parse("\"a\" = \"b", table, error));
    EXPECT_EQ(error, "line 1: unterminated string");
    std::string decoded;
    EXPECT_FALSE(StringsFile::decodeText({0xFE, 0xFF, 0x00}, decoded));
    ASSERT_TRUE(StringsFile::decodeText({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}, decoded));
    EXPECT_EQ(decoded, "\uFFFDA");
}

TEST_F(BundleTest, UserDefaultsPersistAndFallBackToProfileLanguages)
{
    std::string path = host().container().preferences() + "/org.example.Game.plist";
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), std::vector<std::string>{"en"});
        EXPECT_FALSE(defaults.boolForKey("QLIsAccelerometerMuted"));
        defaults.set("QLIsAccelerometerMuted", PropertyList::boolean(true));
        defaults.set("AppleLanguages", PropertyList::array({PropertyList::string("fr-CA"), PropertyList::string("en")}));
        ASSERT_TRUE(defaults.synchronize());
    }
    PropertyList written;
    std::string error;
    runPython("d = plistlib.load(open(sys.argv[1], 'rb'))\nassert d['QLIsAccelerometerMuted'] is True, d\n"
              "assert d['AppleLanguages'] == ['fr-CA', 'en'], d",
              path);
    UserDefaults reread(path);
    EXPECT_TRUE(reread.boolForKey("QLIsAccelerometerMuted"));
    EXPECT_EQ(reread.stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"fr-CA", "en"}));
    writeText(path, "<plist><dict><key>x</key></plist");
    UserDefaults broken(path);
    EXPECT_FALSE(broken.boolForKey("QLIsAccelerometerMuted"));
}

} // namespace
} // namespace platform::ns
