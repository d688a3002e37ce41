#include "player/core/PolicyFileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace player {
namespace {

std::string policy(const std::string& inner)
{
    return "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + inner + "\n</cross-domain-policy>";
}

class PolicyFileManagerTest : public ::testing::Test, public PolicyFileFetcher
{
protected:
    void fetch(const std::string& url) override { fetched.push_back(url); }

    // Checks the requester's access to the target; the answer lands in answers[index].
    size_t check(const std::string& requester, const std::string& target, std::vector<std::string> headers = {}, bool synchronous = false)
    {
        auto request = std::make_unique<PolicyCheckRequest>();
        request->requesterUrl = requester;
        request->targetUrl = target;
        request->checkData = headers.empty();
        request->checkHeaders = !headers.empty();
        request->headerNames = std::move(headers);
        request->synchronous = synchronous;
        const size_t index = answers.size();
        answers.push_back("waiting");
        request->answer = [this, index, raw = request.get()](bool allowed) {
            answers[index] = allowed ? "allowed" : raw->result == 3 ? "undecided" : "refused";
        };
        manager.checkRequest(std::move(request));
        return index;
    }
    // Answers the fetch of url as an HTTP server would.
    void serve(const std::string& url, const std::string& body, const std::string& type = "text/x-cross-domain-policy",
               Headers extra = {}, const std::string& finalUrl = std::string())
    {
        Headers headers {{"Content-Type", type}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        manager.onHttpPolicyLoaded(url, finalUrl.empty() ? url : finalUrl, true, body, &headers);
    }
    bool logged(int32_t message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
    int32_t count(int32_t message) const { return int32_t(std::count(messages.begin(), messages.end(), message)); }

    uint32_t clock = 5000;
    std::vector<std::string> fetched;
    std::vector<std::string> answers;
    std::vector<int32_t> messages;
    PolicyFileManager manager {this, nullptr, [this] { return clock; },
                               [this](int32_t, int32_t message, const std::string& line) {
                                   messages.push_back(message);
                                   lines.push_back(line);
                               }};
    std::vector<std::string> lines;
};

TEST_F(PolicyFileManagerTest, TheMasterFileIsFetchedOnceAndItsRulesDecideEveryWaitingCheck)
{
    const size_t allowed = check("http://a.game.test/m.swf", "http://data.test/feed.xml");
    const size_t refused = check("http://xgame.test/m.swf", "http://data.test/other.xml");
    EXPECT_TRUE(fetched.empty());
    manager.service();
    ASSERT_EQ(fetched, std::vector<std::string> {"http://data.test/crossdomain.xml"});
    EXPECT_EQ(answers[allowed], "waiting");

    serve("http://data.test/crossdomain.xml", policy("<allow-access-from domain=\"*.game.test\"/>"));
    EXPECT_EQ(answers[allowed], "allowed");
    EXPECT_EQ(answers[refused], "refused");
    EXPECT_TRUE(logged(81)) << "the policy content type implies by-content-type";
    EXPECT_TRUE(logged(60) && logged(87) && logged(88));

    // The settled file answers at once, with no new fetch.
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://data.test/x")], "allowed");
    EXPECT_EQ(fetched.size(), 1u);
}

TEST_F(PolicyFileManagerTest, LoggedUrlsKeepNoQueryOrUserInformation)
{
    const size_t waiting = check("http://game.test/m.swf", "http://data.test/feed.xml");
    manager.service();
    ASSERT_EQ(fetched.size(), 1u);
    serve(fetched[0], policy("<allow-access-from domain=\"game.test\"/>"), "text/x-cross-domain-policy", {},
          "http://user:secret@data.test/crossdomain.xml?token=secret#part");
    EXPECT_EQ(answers[waiting], "allowed");
    ASSERT_FALSE(lines.empty());
    bool named = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        named = named || line.find(" http://data.test/crossdomain.xml\n") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the URL itself is still named";
}

TEST_F(PolicyFileManagerTest, RuleDomainsMatchRequestersByNameWildcardOrAddress)
{
    struct Case
    {
        const char* rule;
        const char* requester;
        bool allowed;
    } cases[] = {
        {"*.site.test", "site.test", true},  {"*.site.test", "a.site.test", true}, {"*.site.test", "xsite.test", false},
        {"Site.Test", "site.test", true},    {"*", "anything.test", true},         {"*", "*", true},
        {"site.test", "*", false},           {"127.000.0.1", "127.0.0.1", true},   {"[0:0::1]", "[::1]", true},
        {"bad..name", "bad..name", false},   {"*.*", "a.b", false},
    };
    for (const Case& c : cases) {
        PolicyFile file;
        file.finalUrl = "http://data.test/crossdomain.xml";
        ASSERT_TRUE(manager.parsePolicy(file, policy(std::string("<allow-access-from domain=\"") + c.rule + "\"/>")));
        EXPECT_EQ(manager.matchRule(file, 0, c.requester, true, nullptr, 0), c.allowed) << c.rule << " for " << c.requester;
    }
}

TEST_F(PolicyFileManagerTest, AFailedFetchRefusesAndIsTriedAgainOnlyAfterTenSeconds)
{
    const size_t first = check("http://game.test/m.swf", "http://data.test/feed.xml");
    manager.service();
    manager.onHttpPolicyLoaded("http://data.test/crossdomain.xml", "http://data.test/crossdomain.xml", false, "", nullptr);
    EXPECT_EQ(answers[first], "refused");
    EXPECT_TRUE(logged(55));

    clock += PolicyFileManager::kFailedFileLifetimeMs - 1;
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://data.test/feed.xml")], "refused");
    manager.service();
    EXPECT_EQ(fetched.size(), 1u);

    clock += 1;
    const size_t later = check("http://game.test/m.swf", "http://data.test/feed.xml");
    manager.service();
    EXPECT_EQ(fetched.size(), 2u);
    serve("http://data.test/crossdomain.xml", policy("<allow-access-from domain=\"game.test\"/>"));
    EXPECT_EQ(answers[later], "allowed");
}

TEST_F(PolicyFileManagerTest, AMasterFileThatSaysNoneGrantsNothing)
{
    const size_t withRules = check("http://game.test/m.swf", "http://data.test/a");
    manager.service();
    serve("http://data.test/crossdomain.xml",
          policy("<site-control permitted-cross-domain-policies=\"none\"/><allow-access-from domain=\"*\"/>"));
    EXPECT_EQ(answers[withRules], "refused");
    EXPECT_TRUE(logged(84));
    EXPECT_EQ(manager.domainState("data.test").httpMetaPolicy, PolicyFileManager::kNone);

    // Without rules the same refusal is silent, and the meta-policy forbids further files.
    messages.clear();
    const size_t without = check("http://game.test/m.swf", "http://other.test/a");
    manager.service();
    serve("http://other.test/crossdomain.xml", policy("<site-control permitted-cross-domain-policies=\"none\"/>"));
    EXPECT_EQ(answers[without], "refused");
    EXPECT_FALSE(logged(84) || logged(82));
    manager.loadPolicyFile("http://other.test/sub/policy.xml");
    manager.service();
    serve("http://other.test/sub/policy.xml", policy("<allow-access-from domain=\"*\"/>"));
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://other.test/sub/x")], "refused");
}

TEST_F(PolicyFileManagerTest, ASubdirectoryFileWaitsForTheMasterWhoseDefaultMetaPolicyRejectsIt)
{
    manager.loadPolicyFile("http://h.test/sub/policy.xml");
    const size_t waiting = check("http://game.test/m.swf", "http://h.test/sub/data.txt");
    manager.service();
    ASSERT_EQ(fetched, std::vector<std::string> {"http://h.test/sub/policy.xml"});
    serve("http://h.test/sub/policy.xml", policy("<allow-access-from domain=\"*\"/>"), "text/plain");
    EXPECT_EQ(answers[waiting], "waiting") << "the sub-file waits for the master";
    manager.service();
    ASSERT_EQ(fetched.back(), "http://h.test/crossdomain.xml");
    serve("http://h.test/crossdomain.xml", policy(""), "text/plain");
    EXPECT_EQ(answers[waiting], "refused");
    EXPECT_TRUE(logged(78));
    EXPECT_TRUE(logged(82));

    // A master that permits all lets a sub-file grant.
    manager.loadPolicyFile("http://k.test/sub/policy.xml");
    const size_t granted = check("http://game.test/m.swf", "http://k.test/sub/data.txt");
    manager.service();
    serve("http://k.test/sub/policy.xml", policy("<allow-access-from domain=\"*\"/>"));
    manager.service();
    serve("http://k.test/crossdomain.xml", policy("<site-control permitted-cross-domain-policies=\"all\"/>"));
    EXPECT_EQ(answers[granted], "allowed");
}

TEST_F(PolicyFileManagerTest, HeaderMetaPoliciesCombineToTheStrictestAndCanRefuseOneResponse)
{
    const size_t conflicting = check("http://game.test/m.swf", "http://h.test/a");
    manager.service();
    serve("http://h.test/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/xml",
          {{"X-Permitted-Cross-Domain-Policies", "all, none"}});
    EXPECT_EQ(manager.domainState("h.test").httpMetaPolicy, PolicyFileManager::kNone);
    EXPECT_TRUE(logged(69));
    EXPECT_EQ(answers[conflicting], "refused");

    const size_t thisResponse = check("http://game.test/m.swf", "http://k.test/a");
    manager.service();
    serve("http://k.test/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/xml",
          {{"X-Permitted-Cross-Domain-Policies", "none-this-response"}});
    EXPECT_TRUE(logged(71));
    EXPECT_EQ(answers[thisResponse], "refused");
}

TEST_F(PolicyFileManagerTest, ScopesAndCoverage)
{
    EXPECT_EQ(PolicyFileManager::masterPolicyUrl("http://h.test:8080/a/b.xml?q"), "http://h.test:8080/crossdomain.xml");
    EXPECT_EQ(PolicyFileManager::masterPolicyUrl("no scheme"), "no scheme");
    EXPECT_EQ(PolicyFileManager::policyScope("http://h.test/a/crossdomain.xml"), "http://h.test/a/");
    EXPECT_EQ(PolicyFileManager::policyScope("http://h.test:80/a%2Fb/p.xml?x/y"), "http://h.test/a/b/");
    EXPECT_EQ(PolicyFileManager::policyScope("http://h.test"), "http://h.test/");

    PolicyFile file;
    file.scopeUrl = PolicyFileManager::policyScope("http://h/a/crossdomain.xml");
    struct Case
    {
        const char* target;
        bool covered;
    } cases[] = {
        {"http://h/a/b/c.swf", true},      {"http://h/a", true},         {"http://H:80/a/x?y/z", true},
        {"http://h/a/../x", false},        {"http://h/a/b/../x", true},  {"http://h/a/%2e%2e/x", false},
        {"http://h/../../a/x", false},     {"http://hx/a/x", false},     {"https://h/a/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolicyFileManager::covers(file, c.target), c.covered) << c.target;

    // A socket file covers every port of its host, and no other host.
    PolicyFile socket;
    socket.isSocket = true;
    socket.scopeUrl = "xmlsocket://h.test";
    socket.tlsScopeUrl = "tlssocket://h.test";
    EXPECT_TRUE(PolicyFileManager::covers(socket, "xmlsocket://h.test:5000"));
    EXPECT_TRUE(PolicyFileManager::covers(socket, "tlssocket://h.test:5000"));
    EXPECT_FALSE(PolicyFileManager::covers(socket, "xmlsocket://h.test.evil:5000"));
}

TEST_F(PolicyFileManagerTest, SecureFilesGrantInsecureRequestersOnlyWhenTheySaySo)
{
    struct Case
    {
        const char* url;
        const char* secure;
        bool insecureAllowed;
    } cases[] = {
        {"https://h/crossdomain.xml", "", false},
        {"https://h/crossdomain.xml", " secure=\"false\"", true},
        {"https://h/crossdomain.xml", " secure=\"true\"", false},
        {"http://h/crossdomain.xml", " secure=\"true\"", true},
    };
    for (const Case& c : cases) {
        messages.clear();
        PolicyFile file;
        file.finalUrl = c.url;
        ASSERT_TRUE(manager.parsePolicy(file, policy(std::string("<allow-access-from domain=\"*\"") + c.secure + "/>")));
        EXPECT_EQ(manager.matchRule(file, 0, "game.test", true, nullptr, 0), c.insecureAllowed) << c.url << c.secure;
        EXPECT_TRUE(manager.matchRule(file, 0, "game.test", false, nullptr, 0));
        EXPECT_EQ(logged(91), std::string(c.url).rfind("http:", 0) == 0);
    }
}

TEST_F(PolicyFileManagerTest, HeaderRulesNeedAValidListAndMatchEveryName)
{
    PolicyFile file;
    file.finalUrl = "http://h/crossdomain.xml";
    ASSERT_TRUE(manager.parsePolicy(file, policy("<allow-http-request-headers-from domain=\"*\" headers=\"X-A, X-B\"/>"
                                                 "<allow-http-request-headers-from domain=\"*\" headers=\"X-A,X-Game-*\"/>")));
    EXPECT_EQ(count(86), 1);
    ASSERT_EQ(file.headerRules.size(), 1u);
    const std::vector<std::string> good {"x-a", "X-Game-Level"}, bad {"X-A", "X-B"};
    EXPECT_TRUE(manager.matchRule(file, 1, "game.test", true, &good, 0));
    EXPECT_FALSE(manager.matchRule(file, 1, "game.test", true, &bad, 0));
    EXPECT_FALSE(manager.matchRule(file, 0, "game.test", true, nullptr, 0)) << "header rules grant no data";

    // Through a check: headers need a header rule, a header check without names is refused.
    const size_t headers = check("http://game.test/m.swf", "http://h/x", {"X-Game-Level"});
    manager.service();
    serve("http://h/crossdomain.xml", policy("<allow-http-request-headers-from domain=\"*\" headers=\"X-Game-*\"/>"));
    EXPECT_EQ(answers[headers], "allowed");
    EXPECT_TRUE(logged(94));
}

TEST_F(PolicyFileManagerTest, PolicyGrammar)
{
    struct Case
    {
        const char* body;
        bool parses;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!-- note --><cross-domain-policy/>", true},
        {"\xEF\xBB\xBF <!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\"><cross-domain-policy></cross-domain-policy>", true},
        {"junk<cross-domain-policy/>", false},
        {"<cross-domain-policy/><cross-domain-policy/>", false},
        {"<cross-domain-policy>text</cross-domain-policy>", false},
        {"<cross-domain-policy>", false},
        {"<cross-domain-policy></allow-access-from></cross-domain-policy>", false},
        {"<cross-domain-policy><x><y/>t<x></x></x><allow-access-from domain=\"*\"></allow-access-from></cross-domain-policy>", true},
        {"<cross-domain-policy><allow-access-from domain=\"*\"><x/></allow-access-from></cross-domain-policy>", false},
        {"<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/><site-control/></cross-domain-policy>", false},
        {"<cross-domain-policy><x><?xml version=\"1.0\"?></x></cross-domain-policy>", false},
        {"<Cross-Domain-Policy/>", false},
    };
    for (const Case& c : cases) {
        PolicyFile file;
        file.finalUrl = "http://h/p.xml";
        EXPECT_EQ(manager.parsePolicy(file, c.body), c.parses) << c.body;
    }
    PolicyFile emptied;
    emptied.finalUrl = "http://h/p.xml";
    EXPECT_FALSE(manager.parsePolicy(emptied, "<cross-domain-policy><allow-access-from domain=\"*\"/>"));
    EXPECT_TRUE(emptied.accessRules.empty()) << "a failed parse keeps no rules";
}

TEST_F(PolicyFileManagerTest, UnusableResponsesAreRejected)
{
    // Redirected to another host, an unacceptable type, a body that is no policy.
    const size_t redirected = check("http://game.test/m.swf", "http://a.test/x");
    const size_t typed = check("http://game.test/m.swf", "http://b.test/x");
    const size_t broken = check("http://game.test/m.swf", "http://c.test/x");
    manager.service();
    serve("http://a.test/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "text/x-cross-domain-policy", {},
          "http://evil.test/crossdomain.xml");
    serve("http://b.test/crossdomain.xml", policy("<allow-access-from domain=\"*\"/>"), "image/png");
    serve("http://c.test/crossdomain.xml", "<html>404</html>", "text/html");
    EXPECT_EQ(answers[redirected], "refused");
    EXPECT_EQ(answers[typed], "refused");
    EXPECT_EQ(answers[broken], "refused");
    EXPECT_TRUE(logged(65) && logged(61) && logged(56));
}

TEST_F(PolicyFileManagerTest, ASynchronousCheckNeverWaits)
{
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://h/x", {}, true)], "undecided");
    const size_t waiting = check("http://game.test/m.swf", "http://h/x");
    manager.service();
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://h/x", {}, true)], "undecided") << "the master is still loading";
    serve("http://h/crossdomain.xml", policy(""));
    EXPECT_EQ(answers[waiting], "refused");
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://h/x", {}, true)], "refused");
}

TEST_F(PolicyFileManagerTest, ShuttingDownRefusesWaitingChecks)
{
    const size_t waiting = check("http://game.test/m.swf", "http://h/x");
    manager.shutDown();
    EXPECT_EQ(answers[waiting], "refused");
    EXPECT_EQ(answers[check("http://game.test/m.swf", "http://h/x")], "refused");
}

// --- socket policy files ---

TEST_F(PolicyFileManagerTest, PortListsKeepOnlyPortsTheServingPortMayGrant)
{
    struct Case
    {
        int32_t servedFrom;
        const char* list;
        bool valid;
        int32_t dropped;
        int32_t firstFrom;
    } cases[] = {
        {5000, "80,443,1000-2000", true, 2, 1024},
        {843, "80,443,1000-2000", true, 0, 80},
        {5000, "80 443", false, 0, 0},
        {5000, "80", false, 1, 0},
        {843, "*", true, 0, 0},
        {843, "2000-1000,70000,0", false, 3, 0},
        {843, "80,", false, 0, 0},
    };
    for (const Case& c : cases) {
        messages.clear();
        PolicyFile file;
        file.isSocket = true;
        file.port = c.servedFrom;
        bool valid = false;
        const std::vector<PortRange> ranges = manager.parsePortList(file, c.list, valid);
        EXPECT_EQ(valid, c.valid) << c.list;
        EXPECT_EQ(count(85), c.dropped) << c.list;
        if (valid && !ranges.front().any) {
            EXPECT_EQ(ranges.front().from, c.firstFrom) << c.list;
        }
    }
}

} // namespace
} // namespace player
