#include "platform/ios/app/DeviceSocketEngine.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/core/Host.h"
#include "platform/host/testing/LoopbackSocat.h"
#include "player/core/PolicyFileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using host::testing::LoopbackSocat;

std::string policy(const std::string& inner)
{
    return "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + inner + "\n</cross-domain-policy>";
}

// A peer script that keeps the request it reads in a file, then answers with the reply's bytes
// (written as printf octal escapes, so zero bytes pass).
std::string answering(const std::string& requestFile, const std::string& reply)
{
    std::string escaped;
    for (unsigned char c : reply) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        escaped += octal;
    }
    return "head -c 23 > " + requestFile + "\nprintf '" + escaped + "'\n";
}

// The policy files of a player on the device's socket engine, against socat peers on loopback.
// The host trusts the suite's certificate for "localhost".
class SocketPolicyFilesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::filesystem::temp_directory_path() / ("socket-policy-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        for (const char* name : {"localhost", "other.test"}) {
            const std::string command = std::string("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=") + name
                                        + " -addext subjectAltName=DNS:" + name + " -keyout " + (folder / name).string()
                                        + ".key -out " + (folder / name).string() + ".pem >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    void SetUp() override
    {
        host::HostConfig config = host::HostConfig::forTests();
        config.caFile = (folder / "localhost.pem").string();
        host_ = std::make_unique<host::Host>(config);
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
    }
    void TearDown() override
    {
        manager.reset();
        engine.reset();
        if (gc::GCHeap::instance())
            gc::GCHeap::destroy();
        host_.reset();
    }

    void startManager(int32_t masterPort)
    {
        engine = std::make_unique<DeviceSocketEngine>([] { return 40; });
        manager = std::make_unique<player::PolicyFileManager>(
            nullptr, engine.get(), [this] { return clock; },
            [this](int32_t, int32_t message, const std::string&) { messages.push_back(message); });
        manager->masterSocketPort = masterPort;
    }
    size_t check(const std::string& target)
    {
        auto request = std::make_unique<player::PolicyCheckRequest>();
        request->requesterUrl = "http://game.test/m.swf";
        request->targetUrl = target;
        request->checkData = true;
        const size_t index = answers.size();
        answers.push_back("waiting");
        request->answer = [this, index](bool allowed) { answers[index] = allowed ? "allowed" : "refused"; };
        manager->checkRequest(std::move(request));
        return index;
    }
    // Frames: the engine and the manager serviced until done holds; peers answer in real time.
    bool serviceUntil(const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            engine->service();
            manager->service();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool logged(int32_t message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::filesystem::path folder;
    uint32_t clock = 5000;
    std::vector<std::string> answers;
    std::vector<int32_t> messages;
    std::unique_ptr<host::Host> host_;
    std::unique_ptr<DeviceSocketEngine> engine;
    std::unique_ptr<player::PolicyFileManager> manager;
};

std::filesystem::path SocketPolicyFilesTest::folder;

TEST_F(SocketPolicyFilesTest, TheMasterIsAskedWithTheFixedRequestAndAnotherPortNext)
{
    const std::string request = (folder / "request").string();
    std::unique_ptr<LoopbackSocat> master = LoopbackSocat::serving(
        answering(request, policy("<allow-access-from domain=\"*.game.test\" to-ports=\"5000-5999\"/>") + '\0'));
    ASSERT_TRUE(master->running());
    // The second port's own policy ends with the connection instead of a zero byte.
    std::unique_ptr<LoopbackSocat> own =
        LoopbackSocat::serving(answering((folder / "own").string(), policy("<allow-access-from domain=\"*\" to-ports=\"*\"/>")));
    ASSERT_TRUE(own->running());
    startManager(master->port());
    const size_t allowed = check("xmlsocket://127.0.0.1:5000");
    const size_t viaOwn = check("xmlsocket://127.0.0.1:" + std::to_string(own->port()));
    ASSERT_TRUE(serviceUntil([&] { return answers[allowed] != "waiting"; }));
    EXPECT_EQ(answers[allowed], "allowed");
    EXPECT_EQ(read(request), std::string("<policy-file-request/>") + '\0');
    ASSERT_TRUE(serviceUntil([&] { return answers[viaOwn] != "waiting"; }));
    EXPECT_EQ(answers[viaOwn], "allowed") << "a reply without its zero byte completes when the peer closes";
}

TEST_F(SocketPolicyFilesTest, BadRepliesFailTheFile)
{
    const struct {
        std::string reply;
        int32_t message;
    } kCases[] = {
        {"HTTP/1.1 200 OK\r\n", 56},
        {"<cross-domain-policy>" + std::string(20500, ' '), 83},
    };
    for (const auto& c : kCases) {
        std::unique_ptr<LoopbackSocat> master =
            LoopbackSocat::serving(answering((folder / "request").string(), c.reply) + "sleep 5\n");
        ASSERT_TRUE(master->running());
        messages.clear();
        startManager(master->port());
        const size_t answer = check("xmlsocket://127.0.0.1:5000");
        // The peer holds the connection for seconds: the file fails as soon as the reply is known bad.
        ASSERT_TRUE(serviceUntil([&] { return logged(c.message); })) << c.message;
        EXPECT_NE(answers[answer], "allowed");
    }
}

TEST_F(SocketPolicyFilesTest, TlsRequiredAsksTheMasterAgainOverVerifiedTls)
{
    for (const char* certificate : {"localhost", "other.test"}) {
        answers.clear();
        // The plain master serves one connection; the same port then speaks TLS.
        const std::string plain = policy("<tls-required/><allow-access-from domain=\"*\" to-ports=\"*\"/>") + '\0';
        std::unique_ptr<LoopbackSocat> master = LoopbackSocat::serving(answering((folder / "request").string(), plain));
        ASSERT_TRUE(master->running());
        const uint16_t port = master->port();
        startManager(port);
        const size_t answer = check("xmlsocket://localhost:5000");
        manager->service();
        ASSERT_EQ(engine->streamCount(), 1u);
        // Only the socket engine runs until the plain reply is in, so the refetch waits for the swap.
        for (int attempt = 0; attempt < 2000 && engine->streamCount() != 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            engine->service();
        }
        ASSERT_EQ(engine->streamCount(), 0u);
        EXPECT_EQ(answers[answer], "waiting");
        master.reset();
        const std::string secure = (folder / "secure.sh").string();
        {
            std::ofstream script(secure);
            script << answering((folder / "secure-request").string(), policy("<allow-access-from domain=\"*\" to-ports=\"*\"/>") + '\0');
        }
        const std::string name = (folder / certificate).string();
        LoopbackSocat tls({"OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + name
                               + ".pem,key=" + name + ".key",
                           "EXEC:sh " + secure});
        ASSERT_TRUE(tls.running());
        ASSERT_TRUE(serviceUntil([&] { return answers[answer] != "waiting"; })) << certificate;
        EXPECT_EQ(answers[answer], std::string(certificate) == "localhost" ? "allowed" : "refused") << certificate;
    }
}

TEST_F(SocketPolicyFilesTest, RegisteredLocationsAreAskedOncePerHostAndNeverTimeOut)
{
    host::testing::FullBacklogListener unanswered;
    ASSERT_NE(unanswered.port(), 0);
    // The first registration answers only after a pause, the second would answer at once.
    const std::filesystem::path first = folder / "first", second = folder / "second";
    std::unique_ptr<LoopbackSocat> slow = LoopbackSocat::serving(
        "head -c 23 > " + first.string() + "\nsleep 1\nprintf '%s\\0' '" + policy("<allow-access-from domain=\"*\" to-ports=\"*\"/>") + "'\n");
    std::unique_ptr<LoopbackSocat> other = LoopbackSocat::serving(answering(second.string(), policy("")));
    ASSERT_TRUE(slow->running() && other->running());
    startManager(unanswered.port());
    manager->loadPolicyFile("xmlsocket://127.0.0.1:" + std::to_string(slow->port()));
    manager->loadPolicyFile("xmlsocket://127.0.0.1:" + std::to_string(other->port()));
    const size_t answer = check("xmlsocket://127.0.0.1:" + std::to_string(slow->port()));
    manager->service();
    clock += player::PolicyFileManager::kSocketTimeoutMs;
    manager->service();
    EXPECT_TRUE(logged(80)) << "the implicit master times out";
    ASSERT_TRUE(serviceUntil([&] { return std::filesystem::exists(first); }));
    clock += 2 * player::PolicyFileManager::kSocketTimeoutMs;
    manager->service();
    EXPECT_EQ(answers[answer], "waiting") << "a registered location does not time out";
    ASSERT_TRUE(serviceUntil([&] { return answers[answer] != "waiting"; }));
    EXPECT_EQ(answers[answer], "allowed");
    EXPECT_FALSE(std::filesystem::exists(second)) << "only the host's first registration is fetched";
}

} // namespace
} // namespace platform
