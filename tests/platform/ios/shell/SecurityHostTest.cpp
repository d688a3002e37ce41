#include "platform/ios/shell/RuntimeSecurityHost.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RuntimeSecurityHostTest, ResolvesRelativeUrlsAgainstApplicationBases)
{
    RuntimeSecurityHost host("/apps/Game.app", "/store");
    struct Case
    {
        const char* relative;
        const char* base;
        const char* expected; // null: not resolved
    };
    const Case cases[] = {
        {"a/b.txt", "app:/x/y.txt", "app:/x/a/b.txt"},
        {"a/b.swf", "app:/x/y.swf", "app:/x/a/b.swf"},
        {"/c.txt?q=1", "app:/x/y.swf", "app:/c.txt?q=1"},
        {"../z.txt", "app:/x/y.txt", "app:/z.txt"},
        {"./k/../l.txt", "APP-STORAGE:/d/e.txt", "APP-STORAGE:/d/l.txt"},
        {"my file.txt", "app:/x/y.txt", "app:/x/my%20file.txt"},
        {"a/b.txt", "http://example.com/x/y.txt", nullptr},
        {"http://elsewhere/a", "app:/x/y.txt", nullptr},
        // Climbing above the root is refused.
        {"../../etc/passwd", "app:/x/y.txt", nullptr},
        {"/..%2F..%2Fetc", "app:/x/y.txt", nullptr},
        {"%2e%2e/%2e%2e/etc", "app:/x/y.txt", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> resolved = host.resolveURL(c.relative, c.base);
        if (c.expected)
            EXPECT_EQ(resolved.value_or("(null)"), c.expected) << c.relative << " against " << c.base;
        else
            EXPECT_FALSE(resolved) << c.relative << " against " << c.base << " gave " << *resolved;
    }
}

TEST(RuntimeSecurityHostTest, ApplicationUrlsBecomeFileUrlsInsideTheirRoots)
{
    RuntimeSecurityHost host("/apps/Game.app", "/store/Local Store");
    EXPECT_TRUE(RuntimeSecurityHost::matchesAppScheme("APP-STORAGE:/x"));
    EXPECT_FALSE(RuntimeSecurityHost::matchesAppScheme("application:/x"));
    EXPECT_EQ(host.appURLToFileURL("app:/media/a.png").value_or(""), "file:///apps/Game.app/media/a.png");
    EXPECT_EQ(host.appURLToFileURL("app-storage:/save.dat").value_or(""), "file:///store/Local%20Store/save.dat");
    EXPECT_FALSE(host.appURLToFileURL("app:/../secret"));
    EXPECT_FALSE(host.appURLToFileURL("app-storage:/a/%2e%2e/%2e%2e/b"));
    EXPECT_FALSE(host.appURLToFileURL("app:/a%00b"));
    EXPECT_FALSE(host.appURLToFileURL("file:///etc/passwd"));
}

TEST(RuntimeSecurityHostTest, PermissionsOfTheSandboxes)
{
    RuntimeSecurityHost host("/apps", "/store");
    int applicationDomain = 0;
    int otherDomain = 0;
    host.setApplicationDomain(&applicationDomain);
    SecurityContextInfo application{"application", &applicationDomain};
    SecurityContextInfo remote{"remote", &otherDomain};
    EXPECT_FALSE(host.checkPermission("window", application));
    EXPECT_FALSE(host.checkPermission("fileAppstore", application));
    EXPECT_EQ(host.checkPermission("camera", application).value_or(""), "camera");
    EXPECT_FALSE(host.checkPermission("anything", {"runtime", nullptr}));
    EXPECT_EQ(host.checkPermission("window", remote).value_or(""), "window");
    host.setGrantFlag(true);
    EXPECT_FALSE(host.checkPermission("camera", application));
    EXPECT_EQ(host.checkPermission("camera", remote).value_or(""), "camera");

    // The script core asks by context: content without a context of its own is the application's.
    player::PermissionHost& core = host;
    EXPECT_FALSE(core.checkPermission("fileRead", nullptr));
    EXPECT_EQ(core.checkPermission("fileWriteResource", nullptr).value_or(""), "fileWriteResource");
}

TEST(RuntimeSecurityHostTest, StartAtLoginKeyIsAlwaysNullAfterValidation)
{
    bool valid = false;
    EXPECT_FALSE(RuntimeSecurityHost::startAtLoginKey("org.example.Game", "", &valid));
    EXPECT_TRUE(valid);
    EXPECT_FALSE(RuntimeSecurityHost::startAtLoginKey(std::string(213, 'a'), "", &valid));
    EXPECT_FALSE(valid);
    RuntimeSecurityHost::startAtLoginKey("a", std::string(40, 'F') + ".1", &valid);
    EXPECT_TRUE(valid);
    RuntimeSecurityHost::startAtLoginKey("a", std::string(40, 'G') + ".1", &valid);
    EXPECT_FALSE(valid);
}

} // namespace
} // namespace platform
