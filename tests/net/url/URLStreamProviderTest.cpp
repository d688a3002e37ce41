#include "net/url/URLStreamProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {
namespace {

// A provider without a platform: records restarts.
class BareProvider final : public URLStreamProvider
{
public:
    explicit BareProvider(int32_t apiVersion) : URLStreamProvider(nullptr, apiVersion) {}
    bool isAvailable() override { return true; }
    void start() override {}
    void restart(bool follow) override { restarts.push_back(follow); }
    std::vector<bool> restarts;
};

TEST(URLStreamProviderTest, TheMethodAndBodyFollowTheGivenMethodAndTheKindOfBody)
{
    struct Case
    {
        const char* method;
        const char* body;
        uint32_t bodyLength;
        int32_t apiVersion;
        const char* sent;
        const char* sentBody;
    };
    const Case cases[] = {
        {"GET", "a=1", 3, 8, "GET", ""},
        {"get", "a=1", 3, 8, "GET", ""},
        {"", "a=1", 3, 8, "POST", "a=1"},
        // A text body is not an exact-length one.
        {"", "a=1", 0, 8, "GET", ""},
        {"POST", "", 0, 7, "GET", ""},
        {"POST", "", 0, 8, "POST", ""},
        {"POST", "a=1", 0, 8, "POST", "a=1"},
        {"PUT", "a=1", 0, 8, "PUT", "a=1"},
        {"DELETE", nullptr, 0, 8, "DELETE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.bodyLength) + " api " + std::to_string(c.apiVersion));
        BareProvider provider(c.apiVersion);
        URLStreamRequest request;
        request.url = "http://a/x";
        request.method = c.method;
        request.body = reinterpret_cast<const uint8_t*>(c.body);
        request.bodyLength = c.bodyLength;
        provider.setRequest(request);
        EXPECT_EQ(provider.method, c.sent);
        EXPECT_EQ(std::string(provider.body.begin(), provider.body.end()), c.sentBody);
        EXPECT_EQ(provider.originalUrl, "http://a/x");
        EXPECT_TRUE(provider.hasIdleTimeout);
    }
}

TEST(URLStreamProviderTest, OptionsArePackedLowestByteFirst)
{
    BareProvider provider(8);
    URLStreamRequest request;
    request.options = 0x0001000100000001ULL;
    provider.setRequest(request);
    EXPECT_TRUE(provider.manageCookies);
    EXPECT_FALSE(provider.followRedirects);
    EXPECT_FALSE(provider.useCache);
    EXPECT_FALSE(provider.cacheResponse);
    EXPECT_TRUE(provider.authenticate);
    EXPECT_FALSE(provider.synchronous);
    EXPECT_TRUE(provider.runtimePrivileged);
}

TEST(URLStreamProviderTest, RedirectsChangeTheMethodOrAreNotFollowed)
{
    struct Case
    {
        const char* method;
        int32_t status;
        bool follow;
        const char* after;
    };
    const Case cases[] = {
        {"POST", 302, true, "GET"}, {"POST", 303, true, "GET"}, {"POST", 307, false, "POST"},
        {"GET", 307, true, "GET"},  {"HEAD", 301, true, "HEAD"}, {"PUT", 302, false, "PUT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        BareProvider provider(8);
        provider.method = c.method;
        provider.body = {'a'};
        provider.hasBody = true;
        EXPECT_EQ(provider.adjustMethodForRedirect(c.status), c.follow);
        EXPECT_EQ(provider.method, c.after);
        EXPECT_EQ(provider.body.empty(), c.follow);
    }
}

TEST(URLStreamProviderTest, OnlyASameOriginRedirectRestartsTheRequest)
{
    BareProvider provider(8);
    URLStreamRequest request;
    request.url = "http://a.test/x";
    provider.setRequest(request);
    EXPECT_TRUE(provider.redirectTo("HTTP://A.test:80/y"));
    EXPECT_EQ(provider.url, "HTTP://A.test:80/y");
    EXPECT_EQ(provider.restarts, std::vector<bool>{true});
    EXPECT_FALSE(provider.redirectTo("https://a.test/y"));
    EXPECT_TRUE(provider.closed());
    EXPECT_EQ(provider.restarts.size(), 1u);
}

// Hears the refusals and the end of a load.
class HeardClient final : public URLStreamProvider::Callback
{
public:
    void release() override {}
    void startTransfer() override {}
    void reportHeaderRefusal(const char* targetUrl) override
    {
        heard.push_back(std::string("refused ") + targetUrl);
        if (onRefused)
            onRefused();
    }
    bool onOpen() override { return true; }
    void onResponseHeaders(const HttpHeaders*, int32_t) override {}
    void setBytesTotal(int64_t) override {}
    bool checkUrl(const char*) override { return true; }
    void onData(const uint8_t*, int32_t) override {}
    void onComplete() override { heard.push_back("complete"); }
    void onFail() override { heard.push_back("fail"); }
    void detach() override {}
    std::vector<std::string> heard;
    std::function<void()> onRefused;
};

TEST(URLStreamProviderTest, AnotherOriginTakesTheRequestsOwnHeadersOnlyAsItsPolicyAnswers)
{
    struct Asked
    {
        std::string url;
        std::vector<std::string> names;
        URLStreamProvider::HeaderAnswer answer;
    };
    enum Answer { none, allow, refuse, afterClose, afterDelete, deletedByClient };
    struct Case
    {
        const char* headerText;
        bool checker;
        Answer answer;
        bool asks;
        bool result;
        std::vector<std::string> heard;
        std::vector<bool> restarts;
    };
    const std::vector<std::string> refused {"refused https://b.test/y", "fail"};
    const Case cases[] = {
        {"text/plain", true, none, false, false, {"fail"}, {}},
        {"text/plain\r\nX-A: 1", false, none, false, false, refused, {}},
        {"text/plain\r\nX-A: 1\r\nX-B: 2", true, none, true, true, {}, {}},
        {"text/plain\r\nX-A: 1\r\nX-B: 2", true, allow, true, true, {}, {true}},
        {"text/plain\r\nX-A: 1", true, refuse, true, true, refused, {}},
        // An answer for a load that ended meanwhile, or whose provider went, changes nothing.
        {"text/plain\r\nX-A: 1", true, afterClose, true, true, {}, {}},
        {"text/plain\r\nX-A: 1", true, afterDelete, true, true, {}, {}},
        // A client that lets the provider go as it hears of the refusal hears nothing more.
        {"text/plain\r\nX-A: 1", true, deletedByClient, true, true, {"refused https://b.test/y"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.headerText) + " answer " + std::to_string(c.answer));
        HeardClient client;
        auto provider = std::make_unique<BareProvider>(8);
        provider->client = &client;
        URLStreamRequest request;
        request.url = "http://a.test/x";
        request.headerText = c.headerText;
        provider->setRequest(request);
        std::vector<Asked> asked;
        if (c.checker)
            provider->headerPolicyCheck = [&](const std::string& url, const std::vector<std::string>& names, URLStreamProvider::HeaderAnswer answer) {
                asked.push_back({url, names, std::move(answer)});
            };
        EXPECT_EQ(provider->redirectTo("https://b.test/y"), c.result);
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(asked[0].url, "https://b.test/y");
            EXPECT_EQ(asked[0].names.front(), "X-A");
            EXPECT_FALSE(provider->closed()) << "the load waits for the answer";
        }
        if (c.answer == afterClose)
            provider->close();
        if (c.answer == afterDelete)
            provider.reset();
        if (c.answer == deletedByClient)
            client.onRefused = [&] { provider.reset(); };
        if (c.answer != none)
            asked[0].answer(c.answer == allow);
        EXPECT_EQ(client.heard, c.heard);
        if (!provider)
            continue;
        EXPECT_EQ(provider->restarts, c.restarts);
        EXPECT_EQ(provider->url, c.answer == allow ? "https://b.test/y" : "http://a.test/x");
    }
}

TEST(URLStreamProviderTest, OriginsCompareSchemeHostAndPort)
{
    EXPECT_TRUE(sameOrigin("http://a/x", "http://A:80/y?z"));
    EXPECT_TRUE(sameOrigin("https://u:p@a/x", "https://a:443"));
    EXPECT_FALSE(sameOrigin("http://a/x", "http://a:8080/x"));
    EXPECT_FALSE(sameOrigin("http://a/x", "https://a/x"));
    EXPECT_FALSE(sameOrigin("http://a/x", "http://b/x"));
    EXPECT_FALSE(sameOrigin("", ""));
}

TEST(URLStreamProviderTest, AMultipartBodyIsRefusedUnlessItMatchesItsDeclaredBoundary)
{
    const char* body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--\r\n";
    BareProvider provider(8);
    URLStreamRequest request;
    request.method = "POST";
    request.body = reinterpret_cast<const uint8_t*>(body);
    request.bodyLength = uint32_t(std::strlen(body));
    request.headerText = "multipart/form-data; boundary=b";
    provider.setRequest(request);
    EXPECT_FALSE(provider.checkMultipartBody());
    provider.headerText = "multipart/form-data; boundary=c";
    EXPECT_TRUE(provider.checkMultipartBody());
    provider.headerText.clear();
    EXPECT_FALSE(provider.checkMultipartBody());
}

} // namespace
} // namespace net
