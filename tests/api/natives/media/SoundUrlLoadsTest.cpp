#include "api/natives/media/SoundUrlLoads.h"
#include "tests/api/natives/net/ScriptedTransport.h"
#include "tests/player/core/RecordingNetwork.h"
#include "tests/player/core/TableContexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

// What a Sound hears of its load, one line a call.
class HeardLoad final : public SoundStreamClient
{
public:
    bool onOpen() override
    {
        heard.push_back("open");
        return acceptOpen;
    }
    void onResponse(int64_t contentLength) override { heard.push_back("response " + std::to_string(contentLength)); }
    void onData(const uint8_t* bytes, uint32_t count) override
    {
        heard.push_back("data " + std::string(reinterpret_cast<const char*>(bytes), count));
    }
    void onComplete() override { heard.push_back("complete"); }
    void onError() override { heard.push_back("error"); }
    bool onResponseUrl(const std::string& url) override
    {
        heard.push_back("url " + url);
        return acceptUrl;
    }
    void onCheckRefused(int32_t errorId, const std::string& target) override
    {
        heard.push_back("refused " + std::to_string(errorId) + " " + target);
    }

    std::vector<std::string> heard;
    bool acceptOpen = true;
    bool acceptUrl = true;
};

class SoundUrlLoadsTest : public ::testing::Test
{
protected:
    SoundStreamRequest request(player::SecurityContext* requester)
    {
        SoundStreamRequest made;
        made.url = "http://example.com/a.mp3";
        made.method = "GET";
        made.requester = requester;
        return made;
    }

    SoundUrlLoads loads;
    ScriptedTransport transport;
    HeardLoad client;
    player::SecurityContext& application = player::testing::tableContext("app:/game.swf");
    player::SecurityContext& remote = player::testing::tableContext("http://elsewhere.example.org/game.swf");
};

TEST_F(SoundUrlLoadsTest, ALoadStartsAtTheNextServiceAndTheTransportsCallsReachTheSound)
{
    SoundStreamRequest sent = request(&application);
    sent.method = "POST";
    sent.body = "a=1";
    sent.contentType = "application/xml";
    sent.headers = "X-One: 1\r\nX-Two:  two words\r\n";
    std::unique_ptr<SoundStream> stream = loads.open(sent, client);
    EXPECT_TRUE(transport.requests.empty()) << "nothing starts before the Sound's listeners are in place";
    loads.service(&transport);
    ASSERT_EQ(transport.requests.size(), 1u);
    const URLTransportRequest& started = transport.requests[0];
    EXPECT_EQ(started.url, "http://example.com/a.mp3");
    EXPECT_EQ(started.method, "POST");
    EXPECT_EQ(started.contentType, "application/xml");
    EXPECT_EQ(std::string(started.body.begin(), started.body.end()), "a=1");
    const std::vector<std::pair<std::string, std::string>> headers {{"X-One", "1"}, {"X-Two", "two words"}};
    EXPECT_EQ(started.headers, headers);
    EXPECT_EQ(started.requester, &application);
    loads.service(&transport);
    EXPECT_EQ(transport.requests.size(), 1u) << "a started load is not started again";

    transport.open();
    transport.send("ab", 5);
    transport.send("cde", 5);
    transport.status(200, "http://cdn.example.com/a.mp3");
    transport.finish(false);
    const std::vector<std::string> expected {"open", "response 5", "data ab", "data cde", "url http://cdn.example.com/a.mp3", "complete"};
    EXPECT_EQ(client.heard, expected);
}

TEST_F(SoundUrlLoadsTest, AnUnknownLengthIsToldOnceAsMinusOneAlsoWithoutBytes)
{
    std::unique_ptr<SoundStream> stream = loads.open(request(nullptr), client);
    loads.service(&transport);
    transport.finish(false);
    EXPECT_EQ(client.heard, (std::vector<std::string> {"response -1", "complete"}));

    HeardLoad unsized;
    stream = loads.open(request(nullptr), unsized);
    loads.service(&transport);
    transport.send("x", 0);
    transport.send("y", 0);
    EXPECT_EQ(unsized.heard, (std::vector<std::string> {"response -1", "data x", "data y"}));
}

TEST_F(SoundUrlLoadsTest, FailuresRefusalsAndClosesEndTheLoad)
{
    // Without a transport every load fails as a stream error, once.
    {
        HeardLoad alone;
        std::unique_ptr<SoundStream> stream = loads.open(request(&application), alone);
        loads.service(nullptr);
        loads.service(nullptr);
        EXPECT_EQ(alone.heard, std::vector<std::string> {"error"});
    }
    // The player fetches no policy file: content that needs one may send neither header lines
    // nor a body of a type that needs permission; forms and plain text go anywhere.
    struct Case {
        const char* contentType;
        const char* body;
        const char* headers;
        player::SecurityContext* requester;
        const char* heard;
    };
    const Case cases[] = {
        {"application/xml", "<a/>", "", &remote, "refused 2049 http://example.com/a.mp3"},
        {"", "", "X-Token: 1\r\n", &remote, "refused 2170 http://example.com/a.mp3"},
        {"application/x-www-form-urlencoded; charset=utf-8", "a=1", "", &remote, nullptr},
        {"text/plain", "hello", "", &remote, nullptr},
        {"application/xml", "<a/>", "X-Token: 1\r\n", &application, nullptr},
    };
    for (const Case& c : cases) {
        HeardLoad heard;
        SoundStreamRequest sent = request(c.requester);
        sent.contentType = c.contentType;
        sent.body = c.body;
        sent.headers = c.headers;
        const size_t before = transport.requests.size();
        std::unique_ptr<SoundStream> stream = loads.open(sent, heard);
        loads.service(&transport);
        if (c.heard) {
            EXPECT_EQ(heard.heard, std::vector<std::string> {c.heard}) << c.contentType << c.headers;
            EXPECT_EQ(transport.requests.size(), before);
        } else {
            EXPECT_TRUE(heard.heard.empty()) << c.contentType << c.headers;
            EXPECT_EQ(transport.requests.size(), before + 1);
        }
    }

    // A closed waiting load never starts; closing a started one stops the transport's load.
    std::unique_ptr<SoundStream> closedEarly = loads.open(request(&application), client);
    closedEarly->close();
    const size_t started = transport.requests.size();
    loads.service(&transport);
    EXPECT_EQ(transport.requests.size(), started);
    const int stoppedBefore = transport.stopped;
    std::unique_ptr<SoundStream> stream = loads.open(request(&application), client);
    loads.service(&transport);
    stream->close();
    EXPECT_EQ(transport.stopped, stoppedBefore + 1);
    EXPECT_TRUE(client.heard.empty());

    // A Sound that refuses its open or the URL it is read from ends the load.
    client.acceptOpen = false;
    stream = loads.open(request(&application), client);
    loads.service(&transport);
    transport.open();
    EXPECT_EQ(transport.current, nullptr);
    client.acceptOpen = true;
    client.acceptUrl = false;
    client.heard.clear();
    stream = loads.open(request(&application), client);
    loads.service(&transport);
    transport.open();
    transport.status(200, "file:///etc/passwd");
    EXPECT_EQ(transport.current, nullptr);
    EXPECT_EQ(client.heard, (std::vector<std::string> {"open", "url file:///etc/passwd", "error"}));
}

// Header lines go as the request's header check answers, which may come later; the started load
// carries the check for a redirect, and the transport's refusal there ends it with 2170 alone.
TEST_F(SoundUrlLoadsTest, TheHeaderCheckDecidesWhetherHeaderLinesGoAlsoAfterARedirect)
{
    std::vector<std::string> asked;
    std::vector<std::function<void(bool)>> answers;
    SoundStreamRequest sent = request(&remote);
    sent.headers = "X-One: 1\r\nX-Two: 2\r\n";
    sent.headerPolicyCheck = [&](const std::string& url, const std::vector<std::string>& names, std::function<void(bool)> answer) {
        std::string line = url;
        for (const std::string& name : names)
            line += " " + name;
        asked.push_back(line);
        answers.push_back(std::move(answer));
    };
    enum Before { kNothing, kClosed, kDestroyed };
    const struct {
        Before before;
        bool allowed;
        const char* heard;
    } cases[] = {{kNothing, true, nullptr}, {kNothing, false, "refused 2170 http://example.com/a.mp3"}, {kClosed, true, nullptr},
                 {kDestroyed, true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.before) * 2 + int(c.allowed));
        HeardLoad heard;
        asked.clear();
        answers.clear();
        const size_t before = transport.requests.size();
        std::unique_ptr<SoundStream> stream = loads.open(sent, heard);
        loads.service(&transport);
        EXPECT_EQ(transport.requests.size(), before) << "nothing goes before the answer";
        ASSERT_EQ(asked, std::vector<std::string> {"http://example.com/a.mp3 X-One X-Two"});
        if (c.before == kClosed)
            stream->close();
        if (c.before == kDestroyed)
            stream.reset();
        answers[0](c.allowed);
        EXPECT_EQ(transport.requests.size(), before + (c.before == kNothing && c.allowed ? 1 : 0));
        EXPECT_EQ(heard.heard, c.heard ? std::vector<std::string> {c.heard} : std::vector<std::string> {});
    }

    sent.headerPolicyCheck = [](const std::string&, const std::vector<std::string>&, std::function<void(bool)> answer) { answer(true); };
    std::unique_ptr<SoundStream> stream = loads.open(sent, client);
    loads.service(&transport);
    ASSERT_TRUE(transport.requests.back().headerPolicyCheck);
    transport.open();
    transport.current->client().headersRefused("http://cdn.example.org/a.mp3");
    EXPECT_EQ(transport.current, nullptr) << "the transport's load is stopped: its failure is not heard";
    EXPECT_EQ(client.heard, (std::vector<std::string> {"open", "refused 2170 http://cdn.example.org/a.mp3"}));
}

TEST(SoundUrlLoadsLifetimeTest, ALoadOutlivingTheLoadsIsStillSafeToClose)
{
    HeardLoad client;
    std::unique_ptr<SoundStream> stream;
    {
        SoundUrlLoads loads;
        stream = loads.open(SoundStreamRequest {}, client);
    }
    stream->close();
    stream.reset();
    EXPECT_TRUE(client.heard.empty());
}

} // namespace
} // namespace api::testing
