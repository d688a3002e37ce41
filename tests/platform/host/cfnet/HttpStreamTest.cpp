#include "platform/host/cfnet/HttpStream.h"

#include "platform/host/cfnet/SocketStreamPair.h"
#include "platform/host/core/Host.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::cfnet {
namespace {

using host::testing::LoopbackHttpServer;
using host::testing::runMainLoopUntil;
using host::testing::SelfSignedCertificate;

// What a client scheduled on the main loop saw of one stream.
struct Reading
{
    std::vector<HttpStream::Event> events;
    // The status the stream gave as it told of the open.
    int32_t openStatus = 0;
    std::string body;
    bool ended = false;
};

class HttpStreamTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    // Opens the request with a client that reads one chunk per event, and runs the loop to the end.
    std::unique_ptr<HttpStream> fetch(HttpMessage request, Reading& reading)
    {
        auto stream = std::make_unique<HttpStream>(std::move(request));
        HttpStream* raw = stream.get();
        raw->setClient(
            [raw, &reading](HttpStream::Event event) {
                reading.events.push_back(event);
                if (event == HttpStream::openCompletedEvent)
                    reading.openStatus = raw->responseStatus();
                if (event == HttpStream::bytesAvailableEvent) {
                    std::vector<uint8_t> chunk(HttpStream::kChunkBytes);
                    int64_t count = raw->read(chunk.data(), chunk.size());
                    if (count > 0)
                        reading.body.append(reinterpret_cast<const char*>(chunk.data()), size_t(count));
                }
                if (event == HttpStream::endEvent || event == HttpStream::errorEvent)
                    reading.ended = true;
            },
            ns::RunLoop::main(), {ns::RunLoop::kDefaultMode});
        if (raw->open()) {
            EXPECT_TRUE(runMainLoopUntil([&] { return reading.ended; }));
        }
        return stream;
    }

    HttpMessage get(const std::string& path)
    {
        HttpMessage request;
        request.url = server->url(path);
        return request;
    }
};

TEST_F(HttpStreamTest, AResponseOpensDeliversItsBodyAndEnds)
{
    Reading reading;
    auto stream = fetch(get("/hex?data=EFBBBF78&type=text/x-test"), reading);
    EXPECT_EQ(stream->status(), HttpStream::Status::atEnd);
    EXPECT_EQ(stream->responseStatus(), 200);
    EXPECT_EQ(stream->expectedLength(), 4);
    EXPECT_EQ(reading.body, "\xEF\xBB\xBFx");
    ASSERT_GE(reading.events.size(), 3u);
    EXPECT_EQ(reading.events.front(), HttpStream::openCompletedEvent);
    EXPECT_EQ(reading.events.back(), HttpStream::endEvent);
    bool typed = false;
    for (const auto& [name, value] : stream->responseFields())
        typed = typed || (name == "Content-Type" && value == "text/x-test");
    EXPECT_TRUE(typed);
}

TEST_F(HttpStreamTest, ARedirectIsTheResponseItself)
{
    Reading reading;
    auto stream = fetch(get("/redirect?code=302&to=/echo"), reading);
    EXPECT_EQ(stream->responseStatus(), 302);
    bool located = false;
    for (const auto& [name, value] : stream->responseFields())
        located = located || (name == "Location" && value == "/echo");
    EXPECT_TRUE(located);
    EXPECT_EQ(reading.events.back(), HttpStream::endEvent);
}

// A challenge the login answers is not the response: the answer to the retried request is.
TEST_F(HttpStreamTest, AChallengeALoginAnswersGivesWayToTheAnswer)
{
    struct Case
    {
        const char* path;
        bool login;
        int32_t status;
        const char* body;
    };
    const Case cases[] = {
        {"/challenge", true, 200, "Authorization: Basic cGxheWVyOnNlY3JldA=="},
        {"/challenge", false, 401, "who"},
        // No challenge to answer: the 401 stands, with or without a body.
        {"/status?code=401&body=who", true, 401, "who"},
        {"/status?code=401", true, 401, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.login ? " with a login" : ""));
        HttpMessage request = get(c.path);
        if (c.login) {
            request.user = "player";
            request.password = "secret";
        }
        Reading reading;
        auto stream = fetch(request, reading);
        EXPECT_EQ(reading.openStatus, c.status);
        EXPECT_EQ(stream->responseStatus(), c.status);
        EXPECT_EQ(reading.body, c.body);
        ASSERT_FALSE(reading.events.empty());
        EXPECT_EQ(reading.events.front(), HttpStream::openCompletedEvent);
        EXPECT_EQ(reading.events.back(), HttpStream::endEvent);
    }
}

TEST_F(HttpStreamTest, ABodyCutShortDeliversWhatCameThenFails)
{
    Reading reading;
    auto stream = fetch(get("/drop?total=100&send=10"), reading);
    EXPECT_EQ(reading.body, std::string(10, 'x'));
    EXPECT_EQ(reading.events.back(), HttpStream::errorEvent);
    EXPECT_EQ(stream->errorCode(), kHttpConnectionLost);
    EXPECT_EQ(stream->status(), HttpStream::Status::error);
}

TEST_F(HttpStreamTest, OnlyHttpUrlsWithAHostAreFetched)
{
    struct Case
    {
        std::string url;
        bool opens;
        int32_t error;
    };
    const Case cases[] = {
        {"file:///etc/hostname", false, kHttpUnsupportedUrl},
        {"ftp://127.0.0.1/x", false, kHttpUnsupportedUrl},
        {"http://", false, kHttpBadUrl},
        {"not a url", false, kHttpBadUrl},
        // Port 1 on loopback: nothing listens there.
        {"http://127.0.0.1:1/", true, kHttpCannotConnect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpMessage request;
        request.url = c.url;
        Reading reading;
        auto stream = fetch(request, reading);
        EXPECT_EQ(stream->errorCode(), c.error);
        if (c.opens)
            EXPECT_EQ(reading.events, std::vector<HttpStream::Event>{HttpStream::errorEvent});
        else
            EXPECT_TRUE(reading.events.empty());
    }
}

TEST_F(HttpStreamTest, ALargeBodyArrivesWholeThroughTheHeldChunks)
{
    constexpr int kSize = 1 << 20;
    Reading reading;
    auto stream = fetch(get("/size?n=" + std::to_string(kSize)), reading);
    ASSERT_EQ(reading.body.size(), size_t(kSize));
    bool intact = true;
    for (int i = 0; i < kSize; ++i)
        intact = intact && uint8_t(reading.body[size_t(i)]) == uint8_t(i % 251);
    EXPECT_TRUE(intact);
    EXPECT_EQ(reading.events.back(), HttpStream::endEvent);
}

// A reader that takes nothing holds the transfer: a few chunks wait, the rest stays with the server
// until the reader catches up.
TEST_F(HttpStreamTest, AnUnreadBodyHoldsTheTransferAtAFewChunks)
{
    constexpr size_t kSize = 1 << 20;
    HttpStream stream(get("/size?n=" + std::to_string(kSize)));
    bool ended = false;
    stream.setClient([&](HttpStream::Event event) { ended = ended || event == HttpStream::endEvent; }, ns::RunLoop::main(),
                     {ns::RunLoop::kDefaultMode});
    ASSERT_TRUE(stream.open());
    ASSERT_TRUE(runMainLoopUntil([&] { return stream.hasBytesAvailable(); }));
    runMainLoopUntil([] { return false; }, 0.5);
    std::vector<uint8_t> all(kSize);
    const int64_t held = stream.read(all.data(), all.size());
    EXPECT_GT(held, 0);
    EXPECT_LE(held, int64_t(5 * HttpStream::kChunkBytes));
    size_t total = size_t(held);
    EXPECT_TRUE(runMainLoopUntil([&] {
        for (int64_t count; (count = stream.read(all.data() + total, all.size() - total)) > 0;)
            total += size_t(count);
        return ended;
    }));
    EXPECT_EQ(total, kSize);
}

TEST_F(HttpStreamTest, MethodHeadersAndBodyGoOutAsGiven)
{
    HttpMessage request = get("/echo");
    request.method = "PUT";
    request.headers = {{"X-A", "1"}, {"Content-Type", "text/xml"}};
    request.body = {'<', 'a', '/', '>'};
    Reading reading;
    auto stream = fetch(request, reading);
    EXPECT_EQ(reading.body.rfind("PUT\n", 0), 0u) << reading.body;
    EXPECT_NE(reading.body.find("X-A: 1\n"), std::string::npos);
    EXPECT_NE(reading.body.find("Content-Type: text/xml\n"), std::string::npos);
    EXPECT_EQ(reading.body.substr(reading.body.size() - 4), "<a/>");
    EXPECT_EQ(reading.body.find("Expect:"), std::string::npos);
    EXPECT_EQ(stream->bytesWritten(), 4u);
}

TEST_F(HttpStreamTest, CookiesComeBackOnlyToRequestsThatManageThem)
{
    Reading set;
    fetch(get("/cookie?set=42"), set);
    Reading managed;
    fetch(get("/echo"), managed);
    EXPECT_NE(managed.body.find("Cookie: c=42"), std::string::npos) << managed.body;
    HttpMessage plain = get("/echo");
    plain.manageCookies = false;
    Reading unmanaged;
    fetch(plain, unmanaged);
    EXPECT_EQ(unmanaged.body.find("Cookie:"), std::string::npos);
}

// A response that is whole before the loop turns reaches its client in that one turn.
TEST_F(HttpStreamTest, WhatIsReadyIsToldInOneTurn)
{
    HttpStream stream(get("/status?code=204"));
    std::vector<HttpStream::Event> events;
    stream.setClient([&](HttpStream::Event event) { events.push_back(event); }, ns::RunLoop::main(), {ns::RunLoop::kDefaultMode});
    ASSERT_TRUE(stream.open());
    for (int wait = 0; wait < 1000 && stream.status() != HttpStream::Status::atEnd; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stream.status(), HttpStream::Status::atEnd);
    ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_EQ(events, (std::vector<HttpStream::Event> {HttpStream::openCompletedEvent, HttpStream::endEvent}));
}

TEST_F(HttpStreamTest, ClosingMidTransferEndsEveryEvent)
{
    HttpMessage request = get("/silent?seconds=2");
    HttpStream stream(request);
    int events = 0;
    stream.setClient([&](HttpStream::Event) { ++events; }, ns::RunLoop::main(), {ns::RunLoop::kDefaultMode});
    ASSERT_TRUE(stream.open());
    ASSERT_TRUE(runMainLoopUntil([&] { return events > 0; }));
    stream.close();
    EXPECT_EQ(stream.status(), HttpStream::Status::closed);
    const int seen = events;
    runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(events, seen);
}

// Peers are always verified: an unknown root fails the transfer before anything is read, and the
// host's CA file makes the same server trusted.
TEST(HttpTlsTest, APeerIsTrustedOnlyThroughTheSystemStoreOrTheHostsCAFile)
{
    SelfSignedCertificate made;
    ASSERT_TRUE(made.made);
    LoopbackHttpServer server(made.certificate, made.key);
    ASSERT_TRUE(server.running());
    for (bool withCaFile : {false, true}) {
        SCOPED_TRACE(withCaFile ? "with the CA file" : "system store only");
        host::HostConfig config = host::HostConfig::forTests();
        if (withCaFile)
            config.caFile = made.certificate;
        host::Host running(config);
        HttpMessage request;
        request.url = server.url("/hex?data=6f6b");
        HttpStream stream(request);
        bool ended = false;
        std::string body;
        stream.setClient(
            [&](HttpStream::Event event) {
                if (event == HttpStream::bytesAvailableEvent) {
                    uint8_t chunk[16];
                    int64_t count = stream.read(chunk, sizeof chunk);
                    body.append(reinterpret_cast<const char*>(chunk), size_t(count > 0 ? count : 0));
                }
                ended = ended || event == HttpStream::endEvent || event == HttpStream::errorEvent;
            },
            ns::RunLoop::main(), {ns::RunLoop::kDefaultMode});
        ASSERT_TRUE(stream.open());
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }));
        EXPECT_EQ(stream.errorCode(), withCaFile ? 0 : kHttpCertificateUnknownRoot);
        EXPECT_EQ(body, withCaFile ? "ok" : "");
        stream.close();
        ns::RunLoop::main().removeAllSources();
    }
}

// The key openssl's own tools read from the certificate, in pin form.
std::string pinOf(const std::string& certificate)
{
    const std::string command = "openssl x509 -in " + certificate + " -pubkey -noout | openssl pkey -pubin -outform der"
                                " | openssl dgst -sha256 -binary | base64";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return "sha256//" + out;
}

// A user's trust in one server: its key, read off an unverified handshake, lets a load through
// that the chain would refuse, while another key, or the right key under a name the certificate
// does not hold, is still refused.
TEST(HttpTlsTest, APinnedKeyStandsInForTheChainButNotForTheName)
{
    SelfSignedCertificate made;
    SelfSignedCertificate other;
    ASSERT_TRUE(made.made && other.made);
    LoopbackHttpServer server(made.certificate, made.key);
    ASSERT_TRUE(server.running());
    host::Host running(host::HostConfig::forTests());

    SocketStreamPair probe("127.0.0.1", server.port());
    probe.setUnverifiedProbe();
    ASSERT_TRUE(probe.open());
    ASSERT_TRUE(runMainLoopUntil([&] { return probe.status() != SocketStreamPair::Status::opening; }));
    ASSERT_EQ(probe.status(), SocketStreamPair::Status::open);
    EXPECT_EQ(probe.peerVerifyResult(), 18); // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    EXPECT_EQ(probe.peerPublicKeyPin(), pinOf(made.certificate));
    probe.close();

    const std::string port = std::to_string(server.port());
    const struct {
        std::string url;
        std::string pin;
        int32_t error;
    } cases[] = {{"https://127.0.0.1:" + port + "/hex?data=6f6b", pinOf(made.certificate), 0},
                 {"https://127.0.0.1:" + port + "/hex?data=6f6b", pinOf(other.certificate), kHttpCertificateUntrusted},
                 {"https://localhost:" + port + "/hex?data=6f6b", pinOf(made.certificate), kHttpCertificateUntrusted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.pin);
        HttpMessage request;
        request.url = c.url;
        request.pinnedPublicKey = c.pin;
        HttpStream stream(request);
        bool ended = false;
        std::string body;
        stream.setClient(
            [&](HttpStream::Event event) {
                if (event == HttpStream::bytesAvailableEvent) {
                    uint8_t chunk[16];
                    const int64_t count = stream.read(chunk, sizeof chunk);
                    body.append(reinterpret_cast<const char*>(chunk), size_t(count > 0 ? count : 0));
                }
                ended = ended || event == HttpStream::endEvent || event == HttpStream::errorEvent;
            },
            ns::RunLoop::main(), {ns::RunLoop::kDefaultMode});
        ASSERT_TRUE(stream.open());
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }));
        EXPECT_EQ(stream.errorCode(), c.error);
        EXPECT_EQ(body, c.error ? "" : "ok");
        stream.close();
        ns::RunLoop::main().removeAllSources();
    }
}

TEST(HttpTrustTest, VerificationResultsBecomeTrustCodes)
{
    EXPECT_EQ(trustErrorCode(0), 0);
    EXPECT_EQ(trustErrorCode(10), kHttpCertificateBadDate);     // X509_V_ERR_CERT_HAS_EXPIRED
    EXPECT_EQ(trustErrorCode(9), kHttpCertificateNotYetValid);  // X509_V_ERR_CERT_NOT_YET_VALID
    EXPECT_EQ(trustErrorCode(18), kHttpCertificateUnknownRoot); // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    EXPECT_EQ(trustErrorCode(62), kHttpCertificateUntrusted);   // X509_V_ERR_HOSTNAME_MISMATCH
}

} // namespace
} // namespace platform::cfnet
