#include "extensions/CTExtensionDescriptor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace extensions {
namespace {

std::string descriptor(const std::string& platforms, const std::string& id = "com.example.ads")
{
    return "<extension xmlns=\"http://ns.example/air/extension/3.5\"><id>" + id +
           "</id><versionNumber>1.2</versionNumber><platforms>" + platforms + "</platforms></extension>";
}

std::string platform(const std::string& name, const std::string& initializer, const std::string& deployment = "")
{
    return "<platform name=\"" + name + "\">" + deployment + "<nativeLibrary>lib.a</nativeLibrary><initializer>" +
           initializer + "</initializer><finalizer>fin</finalizer></platform>";
}

std::unique_ptr<CTExtensionDescriptor> parse(const std::string& xml)
{
    std::string problem;
    auto result = CTExtensionDescriptor::initWithText(xml, problem);
    EXPECT_TRUE(result) << problem;
    return result;
}

TEST(ExtensionDescriptorTest, ChoosesThisDevicesEntryElseTheLastDefault)
{
    struct Case
    {
        std::string platforms;
        std::string chosenInitializer;
    } cases[] = {
        {platform("default", "first") + platform("default", "second"), "second"},
        {platform("iPhone-ARM", "device") + platform("default", "fallback"), "device"},
        {platform("default", "fallback") + platform("iPhone-ARM", "device"), "device"},
        {platform("Android-ARM", "other"), ""},
    };
    for (const Case& test : cases) {
        auto parsed = parse(descriptor(test.platforms));
        auto info = parsed->extensionInfo("listed.id");
        if (test.chosenInitializer.empty()) {
            EXPECT_FALSE(info);
            continue;
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(test.chosenInitializer, info->initializerName);
    }
}

TEST(ExtensionDescriptorTest, KeepsTheListedIdAndTextsAsRead)
{
    auto parsed = parse(descriptor(platform("default", " init ", "<applicationDeployment/>"), "  other.id "));
    EXPECT_EQ("  other.id ", parsed->extensionId);
    EXPECT_EQ("1.2", parsed->versionNumber);
    EXPECT_EQ("http://ns.example/air/extension/3.5", parsed->namespaceURI);
    auto info = parsed->extensionInfo("listed.id");
    ASSERT_TRUE(info);
    EXPECT_EQ("listed.id", info->extensionId);
    EXPECT_EQ(" init ", info->initializerName);
    EXPECT_EQ("fin", *info->finalizerName);
    EXPECT_EQ("lib.a", info->nativeLibName);
    EXPECT_TRUE(info->isAppDeployed);
}

TEST(ExtensionDescriptorTest, EntriesOutsideTheirParentAndEarlierPlatformListsAreDropped)
{
    auto parsed = parse("<e:extension xmlns:e=\"urn:x\"><e:platform name=\"default\"/>"
                        "<e:platforms><e:platform name=\"default\"><e:initializer>a</e:initializer></e:platform>"
                        "</e:platforms><e:initializer>stray</e:initializer>"
                        "<e:platforms><e:platform name=\"iPhone-ARM\"><e:deviceDeployment/>"
                        "<e:initializer>b</e:initializer></e:platform></e:platforms></e:extension>");
    EXPECT_EQ("urn:x", parsed->namespaceURI);
    ASSERT_EQ(1u, parsed->platformInfoArray.size());
    EXPECT_EQ("b", *parsed->platformInfoArray[0].initializerName);
    EXPECT_FALSE(parsed->platformInfoArray[0].extIsAppDeployed);
    EXPECT_FALSE(parsed->platformInfoArray[0].finalizerName);
}

TEST(ExtensionDescriptorTest, UnreadableOrMalformedFileIsOneLineNamingIt)
{
    std::string path = ::testing::TempDir() + "broken-extension.xml";
    std::ofstream(path) << "<extension><platforms></extension>";
    std::string problem;
    EXPECT_FALSE(CTExtensionDescriptor::initWithContentsOfFile(path, problem));
    EXPECT_EQ(0u, problem.rfind(path + ": not well-formed XML", 0)) << problem;
    EXPECT_EQ(std::string::npos, problem.find('\n'));
    std::remove(path.c_str());

    EXPECT_FALSE(CTExtensionDescriptor::initWithContentsOfFile(path, problem));
    EXPECT_EQ(path + ": cannot be read", problem);
}

} // namespace
} // namespace extensions
