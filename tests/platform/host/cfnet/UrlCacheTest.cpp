#include "platform/host/cfnet/UrlCache.h"

#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::cfnet::HttpFields;
using platform::cfnet::UrlCache;
using platform::host::Clock;
using platform::host::ManualClock;

constexpr uint64_t kSecond = 1000000000ull;
constexpr const char* kUrl = "http://a.example/r";

class UrlCacheTest : public ::testing::Test
{
protected:
    UrlCacheTest() { Clock::setCurrent(&clock_); }
    ~UrlCacheTest() override { Clock::setCurrent(nullptr); }

    ManualClock clock_;
};

enum class Found { nothing, fresh, stale };

Found lookUp(UrlCache& cache, const HttpFields& requestHeaders)
{
    const std::optional<UrlCache::Match> match = cache.find(kUrl, requestHeaders);
    return !match ? Found::nothing : match->fresh ? Found::fresh : Found::stale;
}

TEST_F(UrlCacheTest, FreshnessFollowsTheAnswersFieldsAndTheRequestsDirectives)
{
    const struct {
        const char* name;
        int32_t status;
        HttpFields fields;
        HttpFields asked;
        uint64_t wait;
        Found found;
    } kCases[] = {
        {"max-age within", 200, {{"Cache-Control", "max-age=10"}}, {}, 9, Found::fresh},
        {"max-age past, no validator", 200, {{"Cache-Control", "max-age=10"}}, {}, 11, Found::nothing},
        {"age counts", 200, {{"Cache-Control", "public, max-age=10"}, {"Age", "5"}}, {}, 6, Found::nothing},
        {"expires against date", 200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:51:17 GMT"}}, {}, 99, Found::fresh},
        {"expires past", 200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:51:17 GMT"}}, {}, 101, Found::nothing},
        {"unreadable expires is expired", 200, {{"Expires", "0"}, {"ETag", "\"x\""}}, {}, 0, Found::stale},
        {"a tenth since last modified", 200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Last-Modified", "Sun, 06 Nov 1994 08:32:57 GMT"}}, {}, 99, Found::fresh},
        {"guess past, asked by date", 200, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Last-Modified", "Sun, 06 Nov 1994 08:32:57 GMT"}}, {}, 101, Found::stale},
        {"max-age beats expires", 200, {{"Cache-Control", "max-age=0"}, {"Expires", "Fri, 01 Jan 2100 00:00:00 GMT"}, {"ETag", "\"x\""}}, {}, 0, Found::stale},
        {"no-cache asks every time", 200, {{"Cache-Control", "no-cache, max-age=60"}, {"ETag", "\"x\""}}, {}, 0, Found::stale},
        {"request no-cache", 200, {{"Cache-Control", "max-age=60"}, {"ETag", "\"x\""}}, {{"Pragma", "no-cache"}}, 0, Found::stale},
        {"request max-age", 200, {{"Cache-Control", "max-age=60"}}, {{"Cache-Control", "max-age=5"}}, 6, Found::nothing},
        {"request no-store", 200, {{"Cache-Control", "max-age=60"}}, {{"Cache-Control", "no-store"}}, 0, Found::nothing},
        {"no-store", 200, {{"Cache-Control", "max-age=60, no-store"}}, {}, 0, Found::nothing},
        {"partial answer", 206, {{"Cache-Control", "max-age=60"}}, {}, 0, Found::nothing},
        {"not found kept", 404, {{"Cache-Control", "max-age=60"}}, {}, 0, Found::fresh},
        {"varies by anything", 200, {{"Cache-Control", "max-age=60"}, {"Vary", "*"}}, {}, 0, Found::nothing},
        {"varies, same value", 200, {{"Cache-Control", "max-age=60"}, {"Vary", "X-Game"}}, {{"x-game", "1"}}, 0, Found::fresh},
        {"nothing to go by", 200, {{"Content-Type", "text/plain"}}, {}, 0, Found::nothing},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        UrlCache cache;
        cache.store(kUrl, {{"X-Game", "1"}}, {test.status, test.fields, "body", kUrl}, clock_.monotonicNanoseconds());
        clock_.advance(test.wait * kSecond);
        EXPECT_EQ(lookUp(cache, test.asked), test.found);
    }
}

TEST_F(UrlCacheTest, AConfirmationRefreshesTheKeptAnswerButNotItsLength)
{
    UrlCache cache;
    cache.store(kUrl, {}, {200, {{"ETag", "\"v1\""}, {"X-A", "1"}, {"Content-Length", "4"}}, "body", kUrl}, clock_.monotonicNanoseconds());
    const std::optional<UrlCache::Match> stale = cache.find(kUrl + std::string("#part"), {});
    ASSERT_TRUE(stale);
    EXPECT_FALSE(stale->fresh);
    EXPECT_EQ(stale->validators, (HttpFields {{"If-None-Match", "\"v1\""}}));
    const std::optional<UrlCache::Response> confirmed =
        cache.revalidated(kUrl, {{"X-A", "2"}, {"Content-Length", "0"}, {"Cache-Control", "max-age=30"}}, clock_.monotonicNanoseconds());
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->body, "body");
    EXPECT_EQ(confirmed->fields,
              (HttpFields {{"ETag", "\"v1\""}, {"Content-Length", "4"}, {"X-A", "2"}, {"Cache-Control", "max-age=30"}}));
    clock_.advance(29 * kSecond);
    EXPECT_EQ(lookUp(cache, {}), Found::fresh);
    cache.remove(kUrl);
    EXPECT_EQ(lookUp(cache, {}), Found::nothing);
    EXPECT_FALSE(cache.revalidated(kUrl, {}, 0));
}

TEST_F(UrlCacheTest, AFullCacheLetsTheLeastRecentlyUsedGoAndKeepsNothingTooLarge)
{
    UrlCache cache;
    const std::string body(UrlCache::kLargestEntry - 1000, 'x');
    const auto urlOf = [](int n) { return "http://a.example/" + std::to_string(n); };
    const HttpFields fields {{"Cache-Control", "max-age=60"}};
    for (int n = 0; n < 25; ++n) {
        cache.store(urlOf(n), {}, {200, fields, body, urlOf(n)}, 0);
        // The first one stays in use.
        EXPECT_TRUE(cache.find(urlOf(0), {}));
    }
    EXPECT_FALSE(cache.find(urlOf(1), {}));
    EXPECT_TRUE(cache.find(urlOf(24), {}));
    cache.store(urlOf(99), {}, {200, fields, std::string(UrlCache::kLargestEntry, 'x'), urlOf(99)}, 0);
    EXPECT_FALSE(cache.find(urlOf(99), {}));
}

} // namespace
