#include "player/core/ASyncManager.h"
#include "player/core/URLPolicy.h"
#include "tests/player/core/LoadingPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace player {
namespace {

using platform::host::testing::RecordedCall;
using Calls = std::vector<RecordedCall>;
using testing::LoadingPlayer;

struct PolicyCase
{
    SandboxType sandbox;
    const char* url;
    int32_t kind;
    int32_t expected;
};

class URLPolicyTest : public ::testing::Test
{
protected:
    // Content of each sandbox, placed there by the table from its URL and file attributes.
    SecurityContext* contextOf(SandboxType sandbox)
    {
        SecurityContext* context = nullptr;
        switch (sandbox) {
        case SandboxType::remote:
            context = player.contextAt("http://site.test/movie.swf");
            break;
        case SandboxType::localWithFile:
            context = player.contextAt("file:///games/movie.swf");
            break;
        case SandboxType::localWithNetwork:
            context = player.networkContextAt("file:///games/online.swf");
            break;
        case SandboxType::localTrusted:
            context = player.contextAt("file:///trusted/movie.swf");
            break;
        case SandboxType::application:
            context = player.contextAt("app:/game.swf");
            break;
        case SandboxType::runtime:
            break;
        }
        EXPECT_TRUE(context && context->sandboxType() == sandbox) << int(sandbox);
        return context;
    }
    int32_t check(SandboxType sandbox, const std::string& url, int32_t kind)
    {
        return player.checkUrlSchemePolicy(url, contextOf(sandbox), kind, false);
    }

    ASyncManager manager;
    LoadingPlayer player {manager, "http://site.test/movie.swf"};
};

TEST_F(URLPolicyTest, SchemePortAndSandboxRules)
{
    const auto remote = SandboxType::remote;
    const auto withFile = SandboxType::localWithFile;
    const auto withNetwork = SandboxType::localWithNetwork;
    const PolicyCase cases[] = {
        {remote, "http://h.test:25/x", 2, 9},
        {SandboxType::localTrusted, "http://h.test:25/x", 2, 1},
        {remote, "ftp://h.test:21/x", 2, 1},
        {remote, "http://h.test:21/x", 2, 9},
        {remote, "https://h.test:6000/x", 1, 9},
        {remote, "http://h.test:8080/x", 1, 1},
        {remote, "a+b:thing", 2, 7},
        // A space ends the scheme scan before the ':', so the '+' is never judged.
        {remote, "a +b:thing", 2, 1},
        {remote, "MHTML:page", 2, 7},
        {remote, "javascript:go()", 2, 10},
        {remote, "pcast:javascript:go()", 1, 10},
        {remote, "feed:http://h.test/x", 1, 1},
        {remote, "file:///tmp/a.swf", 2, 5},
        {withFile, "file:///tmp/a.swf", 1, 1},
        {withFile, "file:///tmp/link.URL?x", 1, 6},
        {withFile, "http://h.test/x", 1, 6},
        {withFile, "Telnet:h.test", 5, 6},
        {withNetwork, "file:///tmp/a.swf", 1, 5},
        {withNetwork, "file:///tmp/a.swf", 2, 1},
        {withNetwork, "file:///tmp/a.swf", 4, 0},
        {withNetwork, "http://h.test/x", 1, 1},
    };
    for (const PolicyCase& item : cases)
        EXPECT_EQ(check(item.sandbox, item.url, item.kind), item.expected) << item.url << " sandbox " << int(item.sandbox);
}

TEST_F(URLPolicyTest, ContextAndSettingRefusals)
{
    EXPECT_EQ(player.checkUrlSchemePolicy("http://h.test/", nullptr, 1, false), 0);
    EXPECT_EQ(player.checkUrlSchemePolicy("http://h.test/", player.content, 1, true), 11);
    player.handlingUserEvent = true;
    EXPECT_EQ(player.checkUrlSchemePolicy("http://h.test/", player.content, 1, true), 1);
    player.allowNetworking = 2;
    EXPECT_EQ(check(SandboxType::remote, "http://h.test/", 1), 8);
    // The runtime's own trusted context is not held back by the networking setting.
    EXPECT_EQ(player.checkUrlSchemePolicy("http://h.test/", player.contexts.runtimeContext(), 1, false), 1);
    player.allowNetworking = 0;
    // The application sandbox's own policy speaks before the sandbox rules: remote content may
    // not reach a file, the application may.
    EXPECT_EQ(check(SandboxType::remote, "file:///x", 1), 5);
    EXPECT_EQ(check(SandboxType::application, "file:///x", 1), 1);
    // A mounted volume's name before a ':' is a path, not a malformed scheme.
    player.recordingNetwork.volumes = {"Disk+1"};
    EXPECT_EQ(check(SandboxType::remote, "Disk+1:file", 2), 1);
}

TEST_F(URLPolicyTest, TrustedFoldersHoldOnlyWhatLiesInThem)
{
    const std::pair<const char*, SandboxType> cases[] = {
        {"file:///trusted/a.swf", SandboxType::localTrusted},
        {"file:///trusted/deeper/a.swf", SandboxType::localTrusted},
        {"file:///trustedness/a.swf", SandboxType::localWithFile},
        {"file:///trusted/../games/a.swf", SandboxType::localWithFile},
        {"file:///trusted%2F..%2Fgames/b.swf", SandboxType::localWithFile},
    };
    for (const auto& [url, sandbox] : cases)
        EXPECT_EQ(player.contextAt(url)->sandboxType(), sandbox) << url;
}

TEST_F(URLPolicyTest, UnresolvableUrlIsRefused)
{
    player.recordingNetwork.unresolvable.insert("http://h.test/odd");
    EXPECT_EQ(check(SandboxType::remote, "http://h.test/odd", 1), 7);
    EXPECT_EQ(check(SandboxType::localTrusted, "http://h.test/odd", 1), 7);
}

TEST_F(URLPolicyTest, AccessCheckIsAllowedOrRefusedNeverPending)
{
    EXPECT_EQ(player.checkUrlAccess(player.content, "http://h.test:8080/x"), 1);
    EXPECT_EQ(player.checkUrlAccess(player.content, "http://h.test:25/x"), 4);
    EXPECT_EQ(player.checkUrlAccess(player.content, "javascript:go()"), 4);
    // No answer yet (no context to judge by) is a refusal, not a pending code.
    EXPECT_EQ(player.checkUrlAccess(nullptr, "http://h.test/x"), 4);
}

TEST(URLTextRules, ScriptUrlsTargetsAndDomains)
{
    const std::pair<const char*, bool> scriptUrls[] = {
        {"javascript:x", true},   {"pcast:JavaScript:x", true}, {"feed:jar:vbscript:x", true}, {"data:text/html,x", true},
        {"ZQCommand:quit", true}, {"feed:http://h/x", false},    {"http://h/javascript:x", false}, {"script", false},
        {"mailto:a", false},      {"my-script:x", true},
    };
    for (const auto& [url, expected] : scriptUrls)
        EXPECT_EQ(isScriptUrl(url), expected) << url;

    for (const char* target : {"", "_self", "_PARENT", "_top"})
        EXPECT_TRUE(isSameWindowTarget(target)) << target;
    for (const char* target : {"_blank", "main", "_selfish"})
        EXPECT_FALSE(isSameWindowTarget(target)) << target;
    EXPECT_TRUE(isPrintUrl("printasbitmap:#p"));
    EXPECT_FALSE(isPrintUrl("prints:x"));

    const std::tuple<const char*, const char*, bool> hosts[] = {
        {"vendor.test", "vendor.test", true}, {"cdn.vendor.test", "vendor.test", true},  {"VENDOR.test", "vendor.test", true},
        {"evilvendor.test", "vendor.test", false}, {"vendor.test.evil", "vendor.test", false}, {"", "vendor.test", false},
        {"vendor.test", "", false},
    };
    for (const auto& [host, domain, expected] : hosts)
        EXPECT_EQ(hostInDomain(host, domain), expected) << host << " in " << domain;
    EXPECT_EQ(levelOfTargetName("_level12"), 12);
    EXPECT_EQ(levelOfTargetName("_LEVEL0"), 0);
    for (const char* target : {"_level", "_level1x", "_level4294967296", "level1"})
        EXPECT_EQ(levelOfTargetName(target), -1) << target;
}

TEST_F(URLPolicyTest, OriginsCompareByHostAndLegacyParentDomain)
{
    NetworkServices& network = player.recordingNetwork;
    EXPECT_EQ(normalizeOriginUrl(network, "http://www.site.test/a", true), "www.site.test");
    EXPECT_EQ(normalizeOriginUrl(network, "http://www.site.test/a", false), "site.test");
    EXPECT_EQ(normalizeOriginUrl(network, "http://a.b.site.test/a", false), "b.site.test");
    EXPECT_EQ(normalizeOriginUrl(network, "http://site.test/a", false), "site.test");
    EXPECT_EQ(normalizeOriginUrl(network, "http://10.0.0.1/a", false), "10.0.0.1");
    EXPECT_EQ(normalizeOriginUrl(network, "xmlsocket://sock.site.test:843", true), "sock.site.test");
    EXPECT_TRUE(sameOrigin(network, "http://WWW.site.test/a", "https://www.site.test/b", true));
    EXPECT_FALSE(sameOrigin(network, "http://www.site.test/a", "http://img.site.test/b", true));
    // User information never names the origin.
    EXPECT_EQ(normalizeOriginUrl(network, "http://www.site.test@evil.test/a", true), "evil.test");
    EXPECT_FALSE(sameOrigin(network, "http://www.site.test@evil.test/a", "http://www.site.test/", true));
    EXPECT_TRUE(sameOrigin(network, "http://www.site.test/a", "http://img.site.test/b", false));
    EXPECT_FALSE(sameOriginOrSocket(network, "file:///a", "file:///a", true));
    EXPECT_FALSE(urlsDiffer("file:///Dir/A%20b/", "file:///dir/a b"));
    EXPECT_TRUE(urlsDiffer("file:///dir/a", "file:///dir/b"));
}

TEST_F(URLPolicyTest, NavigationPrefixesBySandboxAndUserAction)
{
    const std::tuple<SandboxType, const char*, bool, bool> cases[] = {
        {SandboxType::remote, "http://h.test/", true, true},   {SandboxType::remote, "http://h.test/", false, false},
        {SandboxType::remote, "file:///x", true, false},       {SandboxType::localWithFile, "file:///x", true, true},
        {SandboxType::localWithFile, "mailto:a", true, true},  {SandboxType::localWithFile, "http://h/", true, false},
        {SandboxType::localWithNetwork, "file:x", true, true}, {SandboxType::application, "anything:x", false, true},
    };
    for (const auto& [sandbox, url, userInitiated, expected] : cases)
        EXPECT_EQ(player.isNavigationSchemeAllowed(url, contextOf(sandbox), userInitiated), expected) << url;
}

TEST_F(URLPolicyTest, PrivateWindowNamesAreStablePerNameAndUnguessable)
{
    std::string first = player.privateWindowName("help");
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first.substr(0, 8), "_skellan");
    EXPECT_TRUE(std::all_of(first.begin() + 8, first.end(), [](char c) { return std::isxdigit(c) && !std::islower(c); })) << first;
    EXPECT_EQ(player.privateWindowName("HELP"), first);
    std::string other = player.privateWindowName("news");
    EXPECT_NE(other, first);
    EXPECT_EQ(player.privateWindowName("help"), first);
    // Another player draws its own names from the kernel's generator, not from a shared seed.
    LoadingPlayer second {manager, "file:///a.swf"};
    std::string again = second.privateWindowName("help");
    EXPECT_NE(again, first);
}

TEST_F(URLPolicyTest, HostPageScriptingWithoutAHostingPage)
{
    EXPECT_FALSE(player.isScriptAccessAllowed(nullptr, false));
    EXPECT_TRUE(player.isScriptAccessAllowed(player.content, false));
    SecurityContext* local = contextOf(SandboxType::localWithFile);
    EXPECT_TRUE(player.isScriptAccessAllowed(local, true));
    EXPECT_FALSE(player.isScriptAccessAllowed(local, false));
    player.allowScriptAccess = 2;
    EXPECT_FALSE(player.isScriptAccessAllowed(local, true));
    EXPECT_TRUE(player.isScriptAccessAllowed(player.contexts.runtimeContext(), true));
}

// Completion of a cross-domain check, for the checks decided at once.
std::vector<bool> completions;
void recordCompletion(PolicyCheckRequest&, bool allowed)
{
    completions.push_back(allowed);
}

TEST_F(URLPolicyTest, CrossDomainCheckDecidesOrAsksForAPolicyFile)
{
    auto run = [&](SecurityContext* context, const std::string& requester, const std::string& target, int32_t kind) {
        auto check = std::make_unique<PolicyCheckRequest>();
        check->player = &player;
        check->context = context;
        check->completion = &recordCompletion;
        check->requesterUrl = requester;
        check->targetUrl = target;
        check->kind = kind;
        PolicyCheckRequest::check(std::move(check));
    };
    SecurityContext* remote = contextOf(SandboxType::remote);
    SecurityContext* local = contextOf(SandboxType::localWithFile);
    completions.clear();
    run(remote, "http://site.test/m.swf", "http://site.test/data.xml", 1);
    run(local, "file:///m.swf", "http://other.test/x", 1);
    run(remote, "http://site.test/m.swf", "gopher://other.test/x", 1);
    EXPECT_EQ(completions, (std::vector<bool> {true, true, false}));
    EXPECT_TRUE(player.recordingNetwork.policyChecks.empty());

    run(remote, "http://site.test/m.swf", "http://other.test/data.xml", 1);
    run(remote, "http://site.test/m.swf", "https://site.test/data.xml", 1);
    run(remote, "http://site.test/m.swf", "xmlsocket://site.test:843", 1);
    ASSERT_EQ(player.recordingNetwork.policyChecks.size(), 3u);
    EXPECT_EQ(completions.size(), 3u);

    // A relative target is made absolute against the content: the content's own origin.
    run(remote, "http://site.test/m.swf", "data.xml", 1);
    EXPECT_EQ(completions, (std::vector<bool> {true, true, false, true}));
    EXPECT_EQ(player.recordingNetwork.policyChecks.size(), 3u);
}

TEST_F(URLPolicyTest, LegacyDomainMatchingFollowsTheSettingThenTheStoredChoice)
{
    PolicyCheckRequest check;
    check.player = &player;
    check.context = player.content;
    check.requesterUrl = "http://www.site.test/m.swf";
    check.targetUrl = "http://data.site.test/x";
    check.kind = 2;
    check.prompt = true;
    player.legacyDomainMatchingSetting = 1;
    EXPECT_TRUE(player.decideLegacyDomainMatch(check));
    player.legacyDomainMatchingSetting = 0;
    EXPECT_FALSE(player.decideLegacyDomainMatch(check));
    // Unset, the platform's prompt has stored no choice: no match.
    player.legacyDomainMatchingSetting = -1;
    EXPECT_FALSE(player.decideLegacyDomainMatch(check));
    check.targetUrl = "https://data.site.test/x";
    EXPECT_FALSE(player.decideLegacyDomainMatch(check));
    // Hosts that differ above the parent domain never match.
    player.legacyDomainMatchingSetting = 1;
    check.targetUrl = "http://other.test/x";
    EXPECT_FALSE(player.decideLegacyDomainMatch(check));
}

} // namespace
} // namespace player
