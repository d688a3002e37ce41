#include "display/ScriptPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/TimerRecord.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerSystemServices.h"
#include "tests/player/core/LoadingPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace player {
namespace {

using platform::host::testing::RecordedCall;
using Calls = std::vector<RecordedCall>;
using testing::LoadingPlayer;

class IdleTimer final : public TimerRecord
{
public:
    explicit IdleTimer(CorePlayer* player) : TimerRecord(true, player, nullptr, 100) {}
    void fire() override {}
};

class MovieLevelsTest : public ::testing::Test
{
protected:
    std::vector<int32_t> levelChain() const
    {
        std::vector<int32_t> chain;
        for (display::ScriptPlayer* movie = player.levels; movie; movie = movie->nextLevel)
            chain.push_back(movie->layer());
        return chain;
    }
    // A movie's bytes pushed into the level, so that it has content.
    display::ScriptPlayer* loadContent(int32_t level)
    {
        display::ScriptPlayer* movie = player.movieForLevel(nullptr, level, false, false);
        const std::vector<uint8_t>& bytes = smallMovie();
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        return movie;
    }
    static const std::vector<uint8_t>& smallMovie()
    {
        static const std::vector<uint8_t> bytes = [] {
            tools::MovieWriter writer;
            tools::MovieWriter::Compression compression = tools::MovieWriter::Compression::None;
            std::string error;
            EXPECT_TRUE(tools::MovieScript::parse("version 10\nstage 100 100\nrate 12\nshowframe\n", writer, compression, error)) << error;
            return writer.build(compression);
        }();
        return bytes;
    }
    LoadTarget level(int32_t number) const
    {
        LoadTarget target;
        target.kind = LoadTarget::levelTarget;
        target.level = number;
        return target;
    }
    std::unique_ptr<URLLoadRequester> requester()
    {
        auto made = std::make_unique<URLLoadRequester>();
        made->player = &player;
        made->context = player.content;
        made->loadKind = 2;
        return made;
    }
    URLStream* load(const std::string& url, const LoadTarget& target)
    {
        return player.loadUrl(url, target, {}, 0, {}, nullptr, requester(), false, {}, nullptr);
    }

    ASyncManager manager;
    LoadingPlayer player {manager, "http://site.test/movie.swf"};
};

TEST_F(MovieLevelsTest, NewLevelsGoDirectlyAfterLevelZero)
{
    display::ScriptPlayer* five = player.movieForLevel(nullptr, 5, false, false);
    display::ScriptPlayer* three = player.movieForLevel(nullptr, 3, false, false);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0, 3, 5}));
    EXPECT_EQ(player.versionMovie, player.levels);
    // An existing level is the receiver again.
    EXPECT_EQ(player.movieForLevel(nullptr, 5, true, false), five);
    EXPECT_EQ(player.movieForLevel(nullptr, 3, false, false), three);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0, 3, 5}));
}

TEST_F(MovieLevelsTest, ReservedLevelsNeedAForcedLoad)
{
    EXPECT_EQ(player.movieForLevel(nullptr, CorePlayer::kFirstReservedLevel, false, false), nullptr);
    EXPECT_NE(player.movieForLevel(nullptr, CorePlayer::kFirstReservedLevel - 1, false, false), nullptr);
    EXPECT_NE(player.movieForLevel(nullptr, CorePlayer::kFirstReservedLevel, false, true), nullptr);
}

TEST_F(MovieLevelsTest, LoadingAgainKeepsOrUnloadsTheContent)
{
    display::ScriptPlayer* movie = loadContent(4);
    ASSERT_GT(movie->bytesReceived(), 0);
    EXPECT_EQ(player.movieForLevel(nullptr, 4, true, false), movie);
    EXPECT_GT(movie->bytesReceived(), 0);
    EXPECT_EQ(player.movieForLevel(nullptr, 4, false, false), movie);
    EXPECT_EQ(movie->bytesReceived(), 0);
}

TEST_F(MovieLevelsTest, UnloadingLevelZeroIsAFullReset)
{
    loadContent(0);
    loadContent(5);
    double id = 0;
    ASSERT_TRUE(player.intervals.addTimer(new IdleTimer(&player), id));
    player.swfStartReported = true;
    player.frameTimerRunning = 1;
    player.movieStarted = true;
    // A level that does not exist changes nothing.
    player.unloadLevel(7);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0, 5}));

    player.unloadLevel(0);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0}));
    EXPECT_EQ(player.levels->bytesReceived(), 0);
    EXPECT_EQ(player.intervals.timerCount(), 0);
    EXPECT_FALSE(player.movieStarted);
    EXPECT_FALSE(player.swfStartReported);
    EXPECT_EQ(player.frameTimerRunning, 0);
    EXPECT_EQ(player.calls.names(), (std::vector<std::string> {"stopPlatformFrameTimer"}));
    EXPECT_FALSE(player.resetting);

    // Statistics start again even when playback had already stopped.
    player.statsFrames = 4;
    player.statsScriptTime = 9;
    player.unloadLevel(0);
    EXPECT_EQ(player.statsFrames, 0);
    EXPECT_EQ(player.statsScriptTime, 0);
}

TEST_F(MovieLevelsTest, LoadingIntoLevelZeroWithContentResetsFirstUnlessResetting)
{
    loadContent(0);
    loadContent(2);
    player.resetting = true;
    player.movieForLevel(nullptr, 0, false, false);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0, 2}));
    player.resetting = false;
    loadContent(0);
    player.movieForLevel(nullptr, 0, false, false);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0}));
}

TEST_F(MovieLevelsTest, UnloadingOneLevelLeavesTheOthers)
{
    for (int32_t number : {1, 2, 3})
        player.movieForLevel(nullptr, number, false, false);
    player.unloadLevel(2);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0, 3, 1}));
}

TEST_F(MovieLevelsTest, LoaderMoviesAreFoundByLevelAndUrlAndReleasedWithTheLevels)
{
    display::ScriptPlayer* hidden = player.newLoaderMovie(3);
    hidden->setUrls("lib.swf", "http://site.test/lib.swf");
    EXPECT_TRUE(hidden->loaderMovie);
    EXPECT_EQ(player.findMovieByLevel(3), hidden);
    EXPECT_EQ(player.findMovieByLevel(4), nullptr);
    EXPECT_EQ(player.findMovieByUrl("LIB.swf", player.content), hidden);
    EXPECT_EQ(player.findMovieByUrl("other.swf", player.content), nullptr);
    player.releaseLevels();
    EXPECT_EQ(player.loaderMovies, nullptr);
}

TEST_F(MovieLevelsTest, FatalErrorQuitsOnceAndResets)
{
    loadContent(0);
    loadContent(5);
    EXPECT_FALSE(player.quitIfFatal());
    player.setFatalError(true);
    EXPECT_TRUE(player.quitIfFatal());
    EXPECT_TRUE(player.quitIfFatal());
    EXPECT_EQ(player.calls.calls(), (Calls {{"hostCommand", {"ZQCommand:quit", ""}}}));
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0}));
    EXPECT_EQ(player.levels->bytesReceived(), 0);
    player.inFatalShutdown = true;
    EXPECT_FALSE(player.quitIfFatal());
}

TEST_F(MovieLevelsTest, LoadUrlLimitsAndTargets)
{
    const std::string prefix = "http://site.test/";
    EXPECT_EQ(load(prefix + std::string(4095 - prefix.size(), 'a'), level(1)), nullptr);
    URLStream* taken = load(prefix + std::string(4094 - prefix.size(), 'a'), level(1));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(player.recordingNetwork.streams.size(), 1u);

    player.levelZeroLocked = true;
    EXPECT_EQ(load(prefix + "root.swf", level(0)), nullptr);
    LoadTarget clip;
    clip.kind = LoadTarget::clipPathTarget;
    clip.path = "/missing";
    EXPECT_EQ(load(prefix + "x.swf", clip), nullptr);
    EXPECT_EQ(player.recordingNetwork.streams.size(), 1u);

    // An empty URL into a level unloads it.
    player.movieForLevel(nullptr, 2, false, false);
    EXPECT_EQ(load("", level(2)), nullptr);
    EXPECT_EQ(levelChain(), (std::vector<int32_t> {0}));

    // A stream that does not start is answered all the same, its messages closed.
    player.recordingNetwork.startsSucceed = false;
    auto* failed = static_cast<testing::RecordedStream*>(load(prefix + "late.swf", level(1)));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->closed);
}

TEST_F(MovieLevelsTest, StreamEventsFeedTheConsumerWhileItLives)
{
    auto* stream = static_cast<testing::RecordedStream*>(load("http://site.test/four.swf", level(4)));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(player.streamOpened(*stream));
    EXPECT_TRUE(stream->closed);

    stream->setConsumer(player.movieForLevel(nullptr, 4, false, false));
    EXPECT_TRUE(player.streamOpened(*stream));
    const std::vector<uint8_t>& bytes = smallMovie();
    player.onStreamData(*stream, bytes.data(), 10);
    player.onStreamData(*stream, bytes.data() + 10, int32_t(bytes.size()) - 10);
    EXPECT_EQ(stream->consumer()->bytesReceived(), int32_t(bytes.size()));
    EXPECT_EQ(stream->dataArrivals, 2);
    // The first chunk alone starts the movie's pre-loads.
    EXPECT_EQ(std::count(player.movieSide.log.begin(), player.movieSide.log.end(), "preloads"), 1);

    // The level goes away under the load: the stream no longer reaches it.
    player.unloadLevel(4);
    EXPECT_EQ(stream->consumer(), nullptr);
    player.onStreamData(*stream, bytes.data(), 4);
    player.streamComplete(*stream);
    player.onStreamFailed(*stream);
    EXPECT_TRUE(stream->loadDone);
    EXPECT_TRUE(stream->failureReported);
}

TEST_F(MovieLevelsTest, AMovieRemembersTheStreamThatCompletedItsLoadOnlyWhileThatStreamLives)
{
    display::ScriptPlayer* movie = player.movieForLevel(nullptr, 3, false, false);
    const std::vector<uint8_t>& bytes = smallMovie();
    auto feed = [&](const std::string& url) {
        auto* stream = static_cast<testing::RecordedStream*>(load(url, level(3)));
        stream->setConsumer(movie);
        player.onStreamData(*stream, bytes.data(), int32_t(bytes.size()));
        return stream;
    };
    testing::RecordedStream* first = feed("http://site.test/a.swf");
    EXPECT_EQ(movie->loadedStream(), nullptr) << "not before the load completes";
    player.streamComplete(*first);
    EXPECT_EQ(movie->loadedStream(), first);
    EXPECT_EQ(movie->loadCounter(), 1);
    movie->clearLoadCounter();
    EXPECT_EQ(movie->loadCounter(), 0);

    // A stream that now feeds another movie, or is gone, is no longer the movie's.
    first->setConsumer(player.movieForLevel(nullptr, 5, false, false));
    EXPECT_EQ(movie->loadedStream(), nullptr);
    testing::RecordedStream* second = feed("http://site.test/b.swf");
    player.streamComplete(*second);
    ASSERT_EQ(movie->loadedStream(), second);
    auto& streams = player.recordingNetwork.streams;
    streams.erase(std::find_if(streams.begin(), streams.end(), [&](const auto& stream) { return stream.get() == second; }));
    EXPECT_EQ(movie->loadedStream(), nullptr);

    movie->setResponseText("first");
    movie->setResponseText("second");
    EXPECT_EQ(movie->responseText(), "second");
}

TEST_F(MovieLevelsTest, HostCommandUrlsDoNothingThroughTheQueue)
{
    for (const char* target : {"_level0", "_blank"}) {
        URLRequest* quit = player.request("ZQCommand:quit", target);
        quit->userInitiated = true;
        player.addUrlRequest(quit);
    }
    player.setContent(player.contextAt("app:/game.swf"));
    player.processUrlRequests(false);
    EXPECT_TRUE(player.recordingNetwork.streams.empty());
    EXPECT_TRUE(player.calls.calls().empty());
}

TEST_F(MovieLevelsTest, ScriptNavigationsQueueAsUrlRequests)
{
    NavigationRequest page;
    page.url = "http://site.test/form";
    page.window = "_blank";
    page.hasBody = true;
    page.body = {'q', '=', '2'};
    page.method = NavigationRequest::kPost;
    page.requester = player.content;
    // A popup counts as the user's only when asked for inside a user event.
    NavigationRequest popup;
    popup.url = "http://site.test/popup";
    popup.window = "popup";
    popup.requester = player.content;
    player.handlingUserEvent = true;
    ASSERT_TRUE(player.addNavigationRequest(page));
    ASSERT_TRUE(player.addNavigationRequest(popup));
    player.handlingUserEvent = false;
    NavigationRequest unasked = popup;
    unasked.url = "http://site.test/unasked";
    unasked.window = "other";
    ASSERT_TRUE(player.addNavigationRequest(unasked));
    NavigationRequest hugeHeaders = page;
    hugeHeaders.headers.assign(CorePlayer::kMaxHeaderLength + 1, 'x');
    EXPECT_FALSE(player.addNavigationRequest(hugeHeaders));

    player.processUrlRequests(false);
    EXPECT_EQ(player.calls.calls(), (Calls {{"openUrl", {"http://site.test/form?q=2", "_blank"}},
                                            {"openUrl", {"http://site.test/popup", "popup"}}}));
}

TEST_F(MovieLevelsTest, NavigationReachesOnlyTheOpener)
{
    URLRequest* page = player.request("http://site.test/page?x=1", "_blank");
    page->userInitiated = true;
    page->headers = "not a header line";
    player.addUrlRequest(page);
    URLRequest* unasked = player.request("http://site.test/popup", "popup");
    player.addUrlRequest(unasked);
    player.processUrlRequests(false);
    EXPECT_EQ(player.calls.calls(), (Calls {{"openUrl", {"http://site.test/page?x=1", "_blank"}}}));
    EXPECT_TRUE(player.recordingNetwork.streams.empty());

    // Pages opened for the player itself carry their body as the query.
    player.calls.clear();
    player.openExternalUrl("http://site.test/settings", "_blank", {'a', '=', '1'}, "");
    EXPECT_EQ(player.calls.calls(), (Calls {{"openUrl", {"http://site.test/settings?a=1", "_blank"}}}));

    // Networking restricted by the embedding: no navigation at all.
    player.calls.clear();
    player.allowNetworking = 1;
    URLRequest* restricted = player.request("http://site.test/page", "_blank");
    restricted->userInitiated = true;
    player.addUrlRequest(restricted);
    player.processUrlRequests(false);
    EXPECT_TRUE(player.calls.calls().empty());
}

TEST_F(MovieLevelsTest, LocalContentOpensItsOwnWindowsUnderPrivateNames)
{
    LoadingPlayer local {manager, "file:///games/room.swf"};
    for (const char* target : {"help", "HELP", "_blank", "_self"}) {
        URLRequest* page = local.request("file:///games/help.html", target);
        page->userInitiated = true;
        local.addUrlRequest(page);
        local.processUrlRequests(false);
    }
    std::vector<RecordedCall> calls = local.calls.calls();
    ASSERT_EQ(calls.size(), 4u);
    std::string privateName = calls[0].arguments[1];
    EXPECT_EQ(privateName.rfind("_skellan", 0), 0u);
    EXPECT_EQ(calls[1].arguments[1], privateName);
    EXPECT_EQ(calls[2].arguments[1], "_blank");
    EXPECT_EQ(calls[3].arguments[1], "_self");
}

TEST_F(MovieLevelsTest, ImportsLoadIntoNumberedHiddenLevels)
{
    EXPECT_EQ(player.loadIntoNewLevel("lib.swf", "http://site.test/movie.swf", player.content, nullptr), 0);
    EXPECT_EQ(player.loadIntoNewLevel("lib2.swf", "http://site.test/movie.swf", player.content, nullptr), 1);
    ASSERT_EQ(player.recordingNetwork.streams.size(), 2u);
    const URLStreamStart& second = player.recordingNetwork.streams[1]->start;
    EXPECT_EQ(second.url, "http://site.test/lib2.swf");
    EXPECT_EQ(second.flags, URLRequest::hiddenLevelImport);
    EXPECT_EQ(second.target.level, 1);
    EXPECT_FALSE(second.fromQueue);
}

} // namespace
} // namespace player
