#include "net/security/SandboxPolicy.h"
#include "net/security/SecurityCommand.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/SecurityHost.h"
#include "net/security/SecurityScopes.h"

#include <gtest/gtest.h>

#include <functional>

namespace net {
namespace {

// The player side of the model: its current contexts, its switches and what it told the debugger.
class TestPlayer final : public SecurityHost {
public:
    std::string runtimeRootUrl() const override { return "app:/runtime/"; }
    bool localEnforcement() const override { return true; }
    SecurityContext* rootContext() const override { return root; }
    SecurityContext* currentContext() const override { return current; }
    SecurityContext* effectiveContext() const override { return effective; }
    void setCurrentContexts(SecurityContext* now, SecurityContext* effectiveNow) override
    {
        current = now;
        effective = effectiveNow;
    }
    bool violationReports() const override { return reports; }
    void setViolationReports(bool on) override { reports = on; }
    bool debuggerConnected() const override { return true; }
    void sendSecurityNotification(int32_t kind, int32_t code, const std::string& first, const std::string& second) override
    {
        notifications.push_back(std::to_string(kind) + " " + std::to_string(code) + " " + first + " " + second);
    }
    void loadPolicyFile(SecurityContext&, const std::string& url) override { policyFiles.push_back(url); }
    std::string applicationId() const override { return "com.example.game"; }
    std::string runtimeIdentity(int which) const override { return which ? "" : "first"; }

    SecurityContext* root = nullptr;
    SecurityContext* current = nullptr;
    SecurityContext* effective = nullptr;
    bool reports = false;
    std::vector<std::string> notifications;
    std::vector<std::string> policyFiles;
};

class SecurityContextTest : public ::testing::Test {
protected:
    SecurityContext* movie(const char* text, int32_t version, int32_t localNetworkRequest = 1)
    {
        UrlResolution url;
        url.set(text);
        return table.findOrCreateContext(url, version, version >= 9, localNetworkRequest);
    }

    void allow(SecurityContext* context, SecurityCommand::Type type, const char* domain)
    {
        player.current = player.effective = context;
        SecurityCommand command;
        command.player = &player;
        command.type = type;
        command.arguments.push_back(SecurityValue::ofText(domain));
        executeSecurityCommand(command);
        EXPECT_TRUE(command.result.flag);
        player.current = player.effective = nullptr;
    }

    TestPlayer player;
    SecurityContextTable table{player};
};

TEST_F(SecurityContextTest, VersionsDecideBetweenExactAndSuperdomains)
{
    SecurityContext* a9 = movie("http://a.site.test/a.swf", 9);
    SecurityContext* b9 = movie("http://b.site.test/b.swf", 9);
    EXPECT_FALSE(a9->canAccess(b9, false));
    EXPECT_FALSE(b9->canAccess(a9, false));
    SecurityContext* a6 = movie("http://a.site.test/old.swf", 6);
    SecurityContext* b6 = movie("http://b.site.test/old.swf", 6);
    EXPECT_EQ(a6->superDomain, b6->superDomain);
    EXPECT_TRUE(a6->canAccess(b6, false));
    EXPECT_TRUE(b6->canAccess(a6, false));
    EXPECT_FALSE(a6->canAccess(b9, false)) << "a newer side compares exact domains";
    EXPECT_TRUE(a9->canAccess(movie("http://a.site.test/other.swf", 9), false));
    // The user-information part never names the host.
    SecurityContext* spoof = movie("http://a.site.test@evil.test/x.swf", 9);
    EXPECT_FALSE(spoof->canAccess(a9, false));
    EXPECT_FALSE(a9->canAccess(spoof, false));
}

TEST_F(SecurityContextTest, HttpsExactDomainsStayApart)
{
    SecurityContext* secure9 = movie("https://h.test/a.swf", 9);
    SecurityContext* plain9 = movie("http://h.test/x.swf", 9);
    EXPECT_NE(secure9->exactDomain, plain9->exactDomain);
    SecurityContext* secure6 = movie("https://h.test/old.swf", 6);
    SecurityContext* plain6 = movie("http://h.test/old.swf", 6);
    EXPECT_EQ(secure6->superDomain, plain6->superDomain);
    EXPECT_TRUE(secure9->canAccess(plain9, false)) << "https content may script its own host's http content";
    EXPECT_FALSE(plain9->canAccess(secure9, false));
}

TEST_F(SecurityContextTest, AllowListsAndInsecureEntries)
{
    SecurityContext* secure = movie("https://s.test/a.swf", 9);
    SecurityContext* plain = movie("http://p.test/b.swf", 9);
    SecurityContext* other = movie("https://o.test/c.swf", 9);
    allow(secure, SecurityCommand::allowDomain, "*");
    EXPECT_TRUE(other->canAccess(secure, false));
    EXPECT_FALSE(plain->canAccess(secure, false)) << "a secure '*' does not admit http content";
    allow(secure, SecurityCommand::allowInsecureDomain, "*");
    EXPECT_TRUE(plain->canAccess(secure, false));

    SecurityContext* named = movie("http://n.test/a.swf", 9);
    EXPECT_FALSE(plain->canAccess(named, false));
    allow(named, SecurityCommand::allowDomain, "p.test");
    EXPECT_TRUE(plain->canAccess(named, false));
    EXPECT_FALSE(other->canAccess(named, false));

    SecurityContext* old = movie("http://v6.test/a.swf", 6);
    allow(old, SecurityCommand::allowDomain, "*");
    ASSERT_EQ(old->allowList.size(), 1u);
    EXPECT_TRUE(old->allowList[0].insecure);
    ASSERT_EQ(secure->allowList.size(), 2u);
    EXPECT_FALSE(secure->allowList[0].insecure);
    allow(old, SecurityCommand::allowDomain, "x.test");
    EXPECT_EQ(old->exactDomain->allowList.size(), 1u);
    EXPECT_EQ(old->superDomain->allowList.size(), 1u);
}

TEST_F(SecurityContextTest, LocalWithFileAndRemoteNeverScriptEachOther)
{
    SecurityContext* local = movie("file:///games/a.swf", 9);
    SecurityContext* network = movie("file:///games/b.swf", 9, 2);
    SecurityContext* remote = movie("http://r.test/c.swf", 9);
    ASSERT_EQ(local->sandboxType(), localWithFileSandbox);
    ASSERT_EQ(network->sandboxType(), localWithNetworkSandbox);
    allow(local, SecurityCommand::allowDomain, "*");
    allow(remote, SecurityCommand::allowDomain, "*");
    allow(network, SecurityCommand::allowDomain, "*");
    EXPECT_FALSE(local->canAccess(remote, false));
    EXPECT_FALSE(remote->canAccess(local, false));
    EXPECT_FALSE(local->canAccess(network, false));
    EXPECT_FALSE(network->canAccess(local, false));
    EXPECT_TRUE(local->canAccess(movie("file:///other/d.swf", 9), false));
    EXPECT_EQ(local->checkAccess(remote), 2);
    EXPECT_EQ(*local->domainName(local->url, false), "local");
}

TEST_F(SecurityContextTest, RuntimeApplicationAndPseudoContexts)
{
    UrlResolution runtimeUrl;
    runtimeUrl.set("app:/runtime/shell.swf");
    SecurityContext* runtime = table.findOrCreateContext(runtimeUrl, 10, true, 1);
    EXPECT_EQ(runtime, table.runtimeContext());
    EXPECT_TRUE(runtime->hasTrustedDomain());
    SecurityContext* app = movie("app:/main.swf", 10);
    EXPECT_STREQ(app->sandboxTypeName(), "application");
    EXPECT_TRUE(runtime->canAccess(app, false));
    EXPECT_FALSE(app->canAccess(runtime, false));

    SecurityContext* loader = movie("http://a.test/x.swf", 9);
    UrlResolution loaded;
    loaded.set("http://b.test/y.swf");
    SecurityContext* imported = table.importContext(*loader, loaded, false, nullptr);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->url.url, "http://a.test/[[IMPORT]]/b.test/y.swf");
    EXPECT_EQ(imported->identityUrl().url, "http://b.test/y.swf");
    EXPECT_EQ(table.importContext(*loader, loaded, false, nullptr), imported);
    for (int n = 1; n <= 3; ++n) {
        SecurityContext* dynamic = table.dynamicContext(*loader, false, true, nullptr);
        EXPECT_EQ(dynamic->url.url, "http://a.test/x.swf/[[DYNAMIC]]/" + std::to_string(n));
        EXPECT_EQ(&dynamic->identityUrl(), &loader->url);
    }
}

TEST_F(SecurityContextTest, ViolationReportsDropQueriesAndUserInformation)
{
    SecurityContext* a = movie("http://user:secret@a.test/a.swf?token=1", 9);
    SecurityContext* b = movie("http://b.test/b.swf#x", 9);
    EXPECT_FALSE(a->canAccess(b, true));
    EXPECT_TRUE(player.notifications.empty()) << "reports only while the switch is on";
    {
        SecurityReportScope reports(player, true);
        EXPECT_FALSE(a->canAccess(b, true));
    }
    EXPECT_FALSE(player.reports);
    ASSERT_EQ(player.notifications.size(), 2u);
    EXPECT_EQ(player.notifications[1], "3 7 http://a.test/a.swf http://b.test/b.swf");
}

TEST_F(SecurityContextTest, ScopesSwitchAndRestore)
{
    SecurityContext* a = movie("http://a.test/a.swf", 9);
    SecurityContext* b = movie("http://b.test/b.swf", 9);
    player.current = player.effective = a;
    {
        SecurityContextScope same(player, a);
        EXPECT_FALSE(same.active());
    }
    EXPECT_EQ(player.current, a);
    {
        SecurityContextScope scope(player, b);
        EXPECT_TRUE(scope.active());
        EXPECT_EQ(player.current, b);
        EXPECT_EQ(player.effective, b);
        SecurityContextScope clone(player, table.cloneContext(*b));
        EXPECT_FALSE(clone.active()) << "a clone of the same domain keeps a newer current context";
        NullSecurityContextScope none(player);
        EXPECT_EQ(player.current, nullptr);
    }
    EXPECT_EQ(player.current, a);
    EXPECT_EQ(player.effective, a);
}

TEST_F(SecurityContextTest, SecurityCommandsOfTrustedContent)
{
    SecurityCommand command;
    command.player = &player;
    command.type = SecurityCommand::sandboxTypeText;
    player.current = movie("http://a.test/a.swf", 9);
    executeSecurityCommand(command);
    EXPECT_EQ(command.result.string, "remote");
    command.type = SecurityCommand::domainText;
    command.arguments = {SecurityValue::ofText("http:a b/c")};
    executeSecurityCommand(command);
    EXPECT_EQ(command.result.kind, SecurityValue::none) << "untrusted content gets nothing";
    player.current = table.runtimeContext();
    executeSecurityCommand(command);
    EXPECT_EQ(command.result.string, "http:a%20b%2Fc");
    command.arguments = {SecurityValue::ofText("[2001:DB8::1]")};
    executeSecurityCommand(command);
    EXPECT_EQ(command.result.string, "[2001:db8:0:0:0:0:0:1]");
    player.effective = player.current;
    command.type = SecurityCommand::loadPolicyFile;
    command.arguments = {SecurityValue::ofText("h.test")};
    executeSecurityCommand(command);
    EXPECT_TRUE(command.result.flag);
    EXPECT_EQ(player.policyFiles, std::vector<std::string>{"http://h.test"});
}

// Every operation of the three policies, as the generic rules see their answers.
TEST_F(SecurityContextTest, PolicyAnswersAtEveryDecisionPoint)
{
    SecurityContext* app = movie("app:/main.swf", 10);
    SecurityContext* local = movie("file:///a.swf", 10);
    SecurityContext* network = movie("file:///b.swf", 10, 2);
    SecurityContext* remote = movie("http://r.test/c.swf", 10);
    SecurityContext* runtime = table.runtimeContext();
    runtime->exactDomain->promoteToRuntime();
    SandboxPolicy* policies[] = {local->sandboxPolicy(), runtime->sandboxPolicy(), app->sandboxPolicy()};
    ASSERT_TRUE(policies[0] && policies[1] && policies[2]);
    EXPECT_EQ(remote->sandboxPolicy(), nullptr);
    SecurityDomain& appDomain = *app->exactDomain;
    SecurityDomain& localDomain = *local->exactDomain;
    SecurityDomain& runtimeDomain = *runtime->exactDomain;
    UrlResolution target;
    target.set("http://x.test/");
    PrivacyValue value;
    struct Row {
        const char* operation;
        std::function<int32_t(SandboxPolicy&)> ask;
        int32_t answers[3];
    } rows[] = {
        {"checkUrlRequest", [&](SandboxPolicy& p) { return p.checkUrlRequest(target, local, 1); }, {0, 1, 1}},
        {"checkPolicyRequest", [&](SandboxPolicy& p) { return p.checkPolicyRequest(local); }, {0, 1, 1}},
        {"checkLoading", [&](SandboxPolicy& p) { return p.checkLoading(*local, *app); }, {0, 0, 0}},
        {"checkLoadedBy file-network", [&](SandboxPolicy& p) { return p.checkLoadedBy(*local, *network); }, {2140, 0, 2140}},
        {"checkLoadedBy remote-file", [&](SandboxPolicy& p) { return p.checkLoadedBy(*remote, *local); }, {0, 0, 2140}},
        {"checkLoadedBy by runtime", [&](SandboxPolicy& p) { return p.checkLoadedBy(*runtime, *app); }, {0, 0, 0}},
        {"allowsOwnReferer", [&](SandboxPolicy& p) { return p.allowsOwnReferer(); }, {0, 1, 1}},
        {"canScriptOthers app", [&](SandboxPolicy& p) { return p.canScriptOthers(appDomain, localDomain); }, {0, 1, 1}},
        {"canScriptOthers local", [&](SandboxPolicy& p) { return p.canScriptOthers(localDomain, appDomain); }, {0, 1, 0}},
        {"scriptingVerdict runtime", [&](SandboxPolicy& p) { return p.scriptingVerdict(runtimeDomain, appDomain); }, {0, 5, 1}},
        {"scriptingVerdict local", [&](SandboxPolicy& p) { return p.scriptingVerdict(localDomain, appDomain); }, {0, 5, 5}},
        {"spareVerdict", [&](SandboxPolicy& p) { return p.spareVerdict(); }, {5, 1, 1}},
        {"checkContentAccess", [&](SandboxPolicy& p) { return p.checkContentAccess(*local, remote); }, {0, 1, 1}},
        {"matchUrl app: in app", [&](SandboxPolicy& p) { return p.matchUrl(appDomain, "app:/x.swf", true); }, {2, 2, 1}},
        {"matchUrl http in app", [&](SandboxPolicy& p) { return p.matchUrl(appDomain, "http://x/", true); }, {2, 2, 0}},
        {"matchUrl in local", [&](SandboxPolicy& p) { return p.matchUrl(localDomain, "app:/x.swf", true); }, {2, 2, 2}},
        {"localConnectionDomain", [&](SandboxPolicy& p) { return int32_t(p.localConnectionDomain(*app).has_value()); }, {0, 1, 1}},
        {"sharedObjectDirectory", [&](SandboxPolicy& p) { return int32_t(p.sharedObjectDirectory(*app).has_value()); }, {0, 0, 1}},
        {"sharedObjectRootName", [&](SandboxPolicy& p) { return int32_t(p.sharedObjectRootName(*local).has_value()); }, {0, 0, 0}},
        {"sharedObjectDomainName", [&](SandboxPolicy& p) { return int32_t(p.sharedObjectDomainName(*app).has_value()); }, {0, 0, 1}},
        {"getPrivacySetting", [&](SandboxPolicy& p) { return int32_t(p.getPrivacySetting(*app, "allow", value)); }, {0, 0, 1}},
        {"setPrivacySetting", [&](SandboxPolicy& p) { return int32_t(p.setPrivacySetting(*app, "allow", value, false)); }, {0, 0, 1}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row.ask(*policies[i]), row.answers[i]) << row.operation << " of policy " << i;
    EXPECT_EQ(*policies[1]->localConnectionDomain(*app), "runtime#first");
    EXPECT_EQ(*policies[2]->sharedObjectDomainName(*app), "#appid/com.example.game");
    EXPECT_EQ(*policies[2]->sharedObjectRootName(*app), "#SharedObjects");
    ASSERT_TRUE(policies[2]->getPrivacySetting(*app, "klimit", value));
    EXPECT_EQ(value.kind, PrivacyValue::integer);
    EXPECT_EQ(value.number, -2);
    ASSERT_TRUE(policies[2]->getPrivacySetting(*app, "p2palways", value));
    EXPECT_TRUE(value.kind == PrivacyValue::boolean && value.flag);
    ASSERT_TRUE(policies[2]->getPrivacySetting(*app, "something", value));
    EXPECT_EQ(value.kind, PrivacyValue::null);
    EXPECT_FALSE(policies[2]->getPrivacySetting(*local, "allow", value));
}

} // namespace
} // namespace net
