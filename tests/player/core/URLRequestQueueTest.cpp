#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/Capabilities.h"
#include "player/core/URLRequest.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/LoadingPlayer.h"

#include <gtest/gtest.h>

#include <memory>

namespace player {
namespace {

using platform::host::testing::RecordedCall;
using Calls = std::vector<RecordedCall>;
using testing::LoadingPlayer;

class CountingListener final : public LoaderListener
{
public:
    void release() override { ++releases; }
    int releases = 0;
};

class URLRequestQueueTest : public ::testing::Test
{
protected:
    std::vector<std::string> queuedUrls() const
    {
        std::vector<std::string> urls;
        for (URLRequest* request = player.urlRequestHead; request; request = request->next)
            urls.push_back(request->url.value_or("<null>"));
        return urls;
    }
    URLRequest* xmlLoad(const std::string& url, legacy::ScriptObject& receiver, uint32_t flags = 0x80)
    {
        URLRequest* request = player.request(url, std::nullopt, flags);
        request->legacyTarget = &receiver;
        return request;
    }
    std::vector<std::string> streamUrls() const
    {
        std::vector<std::string> urls;
        for (const auto& stream : player.recordingNetwork.streams)
            urls.push_back(stream->start.url);
        return urls;
    }

    ASyncManager manager;
    LoadingPlayer player {manager, "http://site.test/movie.swf"};
};

TEST_F(URLRequestQueueTest, HeaderTextUpTo8191CharactersIsQueued)
{
    URLRequest* fits = player.request("http://site.test/a", "_level1");
    fits->headers.assign(8191, 'h');
    URLRequest* tooLong = player.request("http://site.test/b", "_level2");
    tooLong->headers.assign(8192, 'h');
    EXPECT_TRUE(player.addUrlRequest(fits));
    EXPECT_FALSE(player.addUrlRequest(tooLong));
    EXPECT_FALSE(player.addUrlRequest(nullptr));
    EXPECT_EQ(queuedUrls(), (std::vector<std::string> {"http://site.test/a"}));
}

TEST_F(URLRequestQueueTest, LaterLoadIntoTheSameReceiverReplacesTheEarlierInPlaceFromVersion8)
{
    struct Case
    {
        int32_t version;
        uint32_t flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {8, 0x80, {"second", "other"}},
        {7, 0x80, {"first", "other", "second"}},
        {7, 0x800, {"second", "other"}},
    };
    for (const Case& item : cases) {
        player.rootContentVersion = item.version;
        player.addUrlRequest(xmlLoad("first", player.xml, item.flags));
        player.addUrlRequest(xmlLoad("other", player.otherXml, item.flags));
        player.addUrlRequest(xmlLoad("second", player.xml, item.flags));
        EXPECT_EQ(queuedUrls(), item.expected) << "version " << item.version;
        EXPECT_EQ(player.urlRequestTail->url, item.expected.back());
        player.processUrlRequests(true);
        EXPECT_EQ(player.urlRequestHead, nullptr);
    }
}

TEST_F(URLRequestQueueTest, LaterLoadIntoTheSameMissingTargetReplacesTheEarlier)
{
    player.rootContentVersion = 9;
    player.addUrlRequest(player.request("a.swf", "_level3"));
    player.addUrlRequest(player.request("b.swf", "_level4"));
    player.addUrlRequest(player.request("c.swf", "_level3"));
    // An existing clip keeps every request for it.
    player.clips["/box"] = &player.clip;
    player.addUrlRequest(player.request("d.swf", "/box", 0x40));
    player.addUrlRequest(player.request("e.swf", "/box", 0x40));
    EXPECT_EQ(queuedUrls(), (std::vector<std::string> {"c.swf", "b.swf", "d.swf", "e.swf"}));
}

TEST_F(URLRequestQueueTest, FunctionUrlsRunOnlyFromAUserAction)
{
    URLRequest* fromLink = player.request("asfunction:show,a,b");
    fromLink->userInitiated = true;
    fromLink->callbackTarget = &player.clip;
    URLRequest* fromAction = player.request("asfunction:show,x");
    fromAction->callbackTarget = &player.clip;
    fromAction->target = "_level0";
    URLRequest* bare = player.request("ASFUNCTION:hide");
    bare->userInitiated = true;
    bare->callbackTarget = &player.clip;
    for (URLRequest* request : {fromLink, fromAction, bare})
        player.addUrlRequest(request);
    player.processUrlRequests(false);
    EXPECT_EQ(player.calls.calls(), (Calls {{"asfunction", {"clip", "show", "a,b"}}, {"asfunction", {"clip", "hide", "<none>"}}}));
    EXPECT_TRUE(player.recordingNetwork.streams.empty());
}

TEST_F(URLRequestQueueTest, RefusalsReachTheWaitingObjectOrTheLoaderListener)
{
    CountingListener listener;
    player.addUrlRequest(xmlLoad("http://site.test:25/data", player.xml));
    URLRequest* movie = player.request("http://site.test:25/m.swf", "_level2");
    movie->loaderListener = &listener;
    player.addUrlRequest(movie);
    player.addUrlRequest(player.request("file:///etc/passwd", "_level3"));
    player.processUrlRequests(false);
    EXPECT_EQ(player.calls.calls(), (Calls {{"onData", {"xml"}}, {"onLoadError", {"_level2", "IllegalRequest", "0"}}}));
    EXPECT_EQ(listener.releases, 1);
    EXPECT_TRUE(player.recordingNetwork.streams.empty());
}

TEST_F(URLRequestQueueTest, AListenerGoesWithTheLoadAndIsReleasedOnce)
{
    CountingListener listener;
    player.levelZeroLocked = true;
    URLRequest* root = player.request("http://site.test/other.swf", "_level0");
    root->loaderListener = &listener;
    player.addUrlRequest(root);
    player.processUrlRequests(false);
    EXPECT_EQ(listener.releases, 1);

    player.levelZeroLocked = false;
    URLRequest* started = player.request("http://site.test/other.swf", "_level0");
    started->loaderListener = &listener;
    player.addUrlRequest(started);
    player.processUrlRequests(false);
    EXPECT_EQ(listener.releases, 1);
    ASSERT_EQ(player.recordingNetwork.streams.size(), 1u);
    EXPECT_EQ(player.recordingNetwork.streams[0]->start.listener, &listener);
}

TEST_F(URLRequestQueueTest, AllowedRequestsStartLoadsInQueueOrderAndNewOnesWaitForTheNextFrame)
{
    player.addUrlRequest(player.request("http://site.test/one.swf", "_level1"));
    player.addUrlRequest(player.request("two.swf", "_level2"));
    // Requests that no one waits for are dropped.
    player.addUrlRequest(player.request("http://site.test/nobody"));
    player.processUrlRequests(false);
    EXPECT_EQ(streamUrls(), (std::vector<std::string> {"http://site.test/one.swf", "http://site.test/two.swf"}));
    const URLStreamStart& first = player.recordingNetwork.streams[0]->start;
    EXPECT_EQ(first.target.kind, LoadTarget::levelTarget);
    EXPECT_EQ(first.target.level, 1);
    EXPECT_EQ(first.requester->loadKind, 2);
    EXPECT_TRUE(first.fromQueue);
    EXPECT_STREQ(first.userAgent, CorePlayer::kUserAgent);
    EXPECT_EQ(player.currentUrlRequest, nullptr);
}

TEST_F(URLRequestQueueTest, VariableLoadsPassTheCrossDomainCheckFirst)
{
    player.addUrlRequest(xmlLoad("http://site.test/same.txt", player.xml));
    player.addUrlRequest(xmlLoad("http://other.test/far.txt", player.otherXml));
    player.processUrlRequests(false);
    EXPECT_EQ(streamUrls(), (std::vector<std::string> {"http://site.test/same.txt"}));
    EXPECT_EQ(player.recordingNetwork.streams[0]->start.requester->loadKind, 1);
    ASSERT_EQ(player.recordingNetwork.policyChecks.size(), 1u);

    // The policy file refuses: the waiting object hears "onData" with nothing.
    std::unique_ptr<PolicyCheckRequest> check = std::move(player.recordingNetwork.policyChecks[0]);
    EXPECT_EQ(check->targetUrl, "http://other.test/far.txt");
    EXPECT_EQ(check->kind, 1);
    check->complete(false);
    EXPECT_EQ(player.calls.calls(), (Calls {{"onData", {"otherXml"}}}));
    EXPECT_EQ(check->request->legacyTarget, nullptr);
}

TEST_F(URLRequestQueueTest, MultipartBodiesMustPassTheCheckUnlessPrivileged)
{
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\nv\r\n--b--\r\n";
    for (bool privileged : {false, true}) {
        URLRequest* post = player.request("http://site.test/post", "_level1", 0x2);
        post->headers = "Content-Type: multipart/form-data; boundary=b";
        post->postData.assign(body.begin(), body.end());
        post->privileged = privileged;
        player.addUrlRequest(post);
        player.processUrlRequests(false);
        EXPECT_EQ(player.recordingNetwork.streams.size(), privileged ? 1u : 0u);
    }
}

TEST_F(URLRequestQueueTest, FatalErrorDiscardsEveryRequestWithoutCallbacks)
{
    CountingListener listener;
    URLRequest* movie = player.request("http://site.test/m.swf", "_level1");
    movie->loaderListener = &listener;
    player.addUrlRequest(movie);
    player.addUrlRequest(xmlLoad("http://site.test/d.txt", player.xml));
    player.setFatalError(true);
    player.processUrlRequests(false);
    EXPECT_TRUE(player.recordingNetwork.streams.empty());
    EXPECT_EQ(player.calls.names(), (std::vector<std::string> {"hostCommand"}));
    EXPECT_EQ(listener.releases, 1);
}

// The administrator's configuration file, read when the process globals start, bars local files
// from the queue for remote content only; without the file every request passes as before.
class LocalFileReadSettingTest : public platform::host::testing::HeapHostTest
{
protected:
    // A fresh process: its globals read the configuration at the player's start.
    void start(const char* administratorFile)
    {
        stop();
        files = std::make_unique<TestFileManager>();
        if (administratorFile)
            files->writeAppFile("ovs.cfg", administratorFile);
        globals = std::make_unique<CTGlobals>();
        globals->configFiles = files.get();
        globals->init();
        player = std::make_unique<LoadingPlayer>(manager, "http://site.test/movie.swf", display::ScriptPlayer::ScriptVersion3,
                                                 globals.get());
    }
    void stop()
    {
        player.reset();
        globals.reset();
        files.reset();
    }
    void TearDown() override
    {
        stop();
        HeapHostTest::TearDown();
    }
    bool queued(SecurityContext* context, const std::string& url)
    {
        player->setContent(context);
        return player->addUrlRequest(player->request(url, "_level1"));
    }

    ASyncManager manager;
    std::unique_ptr<TestFileManager> files;
    std::unique_ptr<CTGlobals> globals;
    std::unique_ptr<LoadingPlayer> player;
};

TEST_F(LocalFileReadSettingTest, FileUrlsOfRemoteContentAreRefusedUnderTheSetting)
{
    start("# administrator\n  localfilereaddisable = 1\n");
    SecurityContext* remote = player->content;
    SecurityContext* application = player->contextAt("app:/room.swf");
    ASSERT_EQ(application->sandboxType(), SandboxType::application);
    EXPECT_FALSE(queued(remote, "file:///tmp/secret.txt"));
    EXPECT_TRUE(queued(remote, "http://site.test/data.txt"));
    EXPECT_TRUE(queued(application, "file:///tmp/secret.txt"));
    EXPECT_TRUE(player->localFileReadDisabledFor(remote));
    EXPECT_FALSE(player->localFileReadDisabledFor(application));
    EXPECT_FALSE(player->localFileReadDisabledFor(nullptr));
    Capabilities record;
    player->refreshCapabilities(record);
    EXPECT_TRUE(record.localFileReadDisable) << "the capabilities read the same setting";
}

TEST_F(LocalFileReadSettingTest, WithoutTheFileOrWithTheSettingOffLocalFilesPass)
{
    for (const char* file : {static_cast<const char*>(nullptr), "LocalFileReadDisable=0\n", "LocalFileReadDisable=Yes\n"}) {
        SCOPED_TRACE(file ? file : "no file");
        start(file);
        EXPECT_TRUE(queued(player->content, "file:///tmp/secret.txt"));
        Capabilities record;
        player->refreshCapabilities(record);
        EXPECT_FALSE(record.localFileReadDisable);
    }
}

} // namespace
} // namespace player
