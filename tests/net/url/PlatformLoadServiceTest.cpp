#include "net/url/PlatformLoadService.h"

#include "player/core/NetworkServices.h"
#include "player/core/ASyncManager.h"
#include "player/core/PolicyFileManager.h"
#include "tests/player/core/LoadingPlayer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace net {
namespace {

// The player's policy files, fetching through the platform's loads.
struct PolicyFiles : public player::PolicyFileFetcher
{
    void fetch(const std::string& url) override { fetched.push_back(url); }

    // A check of data.test's feed for game.test content, waiting on the policy file.
    std::string* waitingCheck()
    {
        auto request = std::make_unique<player::PolicyCheckRequest>();
        request->requesterUrl = "http://game.test/m.swf";
        request->targetUrl = "http://data.test/feed.xml";
        answers.push_back("waiting");
        std::string* answer = &answers.back();
        request->answer = [answer](bool allowed) { *answer = allowed ? "allowed" : "refused"; };
        manager.checkRequest(std::move(request));
        manager.service();
        return answer;
    }
    static PlatformLoadService::LoadRecord record(int32_t status, bool success, const char* type)
    {
        PlatformLoadService::LoadRecord made;
        made.requestedUrl = made.finalUrl = "http://data.test/crossdomain.xml";
        made.status = status;
        made.success = success;
        made.hasContentType = type != nullptr;
        made.contentType = type ? type : "";
        const std::string body = "<?xml version=\"1.0\"?><cross-domain-policy><allow-access-from domain=\"game.test\"/></cross-domain-policy>";
        made.data.assign(body.begin(), body.end());
        return made;
    }

    std::vector<std::string> fetched;
    std::deque<std::string> answers;
    player::PolicyFileManager manager {this, nullptr, [] { return uint32_t(5000); }};
    PlatformLoadService service {nullptr, &manager, nullptr};
};

class PlatformLoadServiceTest : public ::testing::Test, public PolicyFiles
{
};

TEST_F(PlatformLoadServiceTest, FinishedLoadsReachThePolicyFilesOnePerTick)
{
    struct Case
    {
        int32_t status;
        bool success;
        const char* type;
        const char* answer;
    };
    // The whole body counts: its closing '>' is not cut for an end mark. A load without a
    // content type comes without headers, which a master file needs none of.
    const Case cases[] = {
        {200, true, "text/x-cross-domain-policy", "allowed"},
        {302, true, "text/x-cross-domain-policy", "allowed"},
        {404, true, "text/x-cross-domain-policy", "refused"},
        {200, false, "text/x-cross-domain-policy", "refused"},
        {200, true, nullptr, "allowed"},
    };
    for (const Case& item : cases) {
        PolicyFiles fresh;
        std::string* answer = fresh.waitingCheck();
        ASSERT_EQ(fresh.fetched.size(), 1u);
        EXPECT_FALSE(fresh.service.tick()) << "nothing finished yet";
        fresh.service.addLoad(record(item.status, item.success, item.type));
        PlatformLoadService::LoadRecord later = record(200, true, nullptr);
        later.ready = false;
        fresh.service.addLoad(later);
        EXPECT_TRUE(fresh.service.tick());
        EXPECT_EQ(*answer, item.answer) << item.status << " " << (item.type ? item.type : "no type");
        EXPECT_FALSE(fresh.service.tick()) << "a load that is not ready waits";
    }
}

// Records the answers it hears.
class RecordedAnswer final : public PlatformLoadService::CheckAnswer
{
public:
    void report(int32_t answer) override { answers.push_back(answer); }
    std::vector<int32_t> answers;
};

TEST_F(PlatformLoadServiceTest, UrlChecksRunUnderTheHoldersContext)
{
    player::ASyncManager async;
    player::testing::LoadingPlayer player(async, "http://game.test/m.swf");
    player::SecurityContext* game = player.contextAt("http://game.test/m.swf");
    auto answer = std::make_shared<RecordedAnswer>();

    // Without a holder, or once the player is gone, every check is refused at once.
    PlatformLoadService unheld(&player, &manager, nullptr);
    unheld.checkUrl("http://game.test/a.xml", answer);
    PlatformLoadService checks(&player, &manager, game);
    checks.detachPlayer();
    checks.checkUrl("http://game.test/a.xml", answer);
    EXPECT_EQ(answer->answers, (std::vector<int32_t> {0, 0}));

    PlatformLoadService service(&player, &manager, game);
    answer->answers.clear();
    service.checkUrl("http://game.test/a.xml", answer);
    EXPECT_EQ(answer->answers, std::vector<int32_t> {1}) << "the same origin is answered at once";
    EXPECT_EQ(service.pendingChecks(), 0u);
    service.cancelCheck(answer.get());

    // Another origin waits for its policy file; a cancelled check is never answered.
    service.checkUrl("http://data.test/a.xml", answer);
    ASSERT_EQ(player.recordingNetwork.policyChecks.size(), 1u);
    EXPECT_EQ(service.pendingChecks(), 1u);
    service.cancelCheck(answer.get());
    EXPECT_EQ(service.pendingChecks(), 0u);
    player.recordingNetwork.policyChecks[0]->complete(true);
    EXPECT_EQ(answer->answers, std::vector<int32_t> {1});

    // The debugging switch passes everything, and only it.
    service.passAllChecks = true;
    service.checkUrl("http://data.test/b.xml", answer);
    EXPECT_EQ(answer->answers, (std::vector<int32_t> {1, 1}));
    EXPECT_EQ(player.recordingNetwork.policyChecks.size(), 1u);

    // The player's network tick reaches the services that stay with it.
    service.addLoad(record(200, true, nullptr));
    checks.addLoad(record(200, true, nullptr));
    EXPECT_TRUE(player.serviceListeners.tickAll());
    EXPECT_FALSE(player.serviceListeners.tickAll());
    EXPECT_TRUE(checks.tick());
}

} // namespace
} // namespace net
