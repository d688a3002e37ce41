#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

struct TimelineMovie {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    TimelineMovie() { player.root = &movie; }
    void load(const std::vector<uint8_t>& bytes) { deliver(movie, bytes); }
};

// A first-generation movie whose every frame queues one action naming its frame.
MovieWriter framedMovie(int frames)
{
    MovieWriter writer(8);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(87, TagBody().u16(100).u32(0).bytes(std::vector<uint8_t>(40, 0)));
    for (int frame = 0; frame < frames; ++frame) {
        writer.tag(12, TagBody().u8(0x80 + frame).u8(0));
        if (frame == 3)
            writer.frameLabel("Four");
        writer.showFrame();
    }
    writer.end();
    return writer;
}

std::vector<int> framesRun(const RecordingPlayer& player)
{
    std::vector<int> frames;
    for (const ActionRecord& action : player.actions) {
        if (action.eventIndex < 0)
            frames.push_back(action.movie->movieBytes()[action.position] - 0x80);
    }
    return frames;
}

TEST(Timeline, SeekingBackwardsReplaysEarlierFramesWithoutTheirActions)
{
    TimelineMovie m;
    m.load(framedMovie(6).build(MovieWriter::Compression::None));
    EXPECT_TRUE(m.player.logged("version 8 root"));
    EXPECT_EQ(framesRun(m.player), std::vector<int> {0});
    m.movie.gotoFrame(5);
    EXPECT_EQ(framesRun(m.player), (std::vector<int> {0, 5}));
    m.player.actions.clear();
    m.player.log.clear();
    m.movie.gotoFrame(2);
    EXPECT_EQ(m.movie.currentFrame(), 2);
    EXPECT_EQ(framesRun(m.player), std::vector<int> {2});
    EXPECT_TRUE(m.player.logged("rebuild"));
    EXPECT_TRUE(m.player.logged("rebuilt"));
    m.movie.gotoFrame(-3);
    EXPECT_EQ(m.movie.currentFrame(), 0);
    EXPECT_FALSE(m.movie.playing());
    EXPECT_TRUE(m.player.logged("videos stop"));
    EXPECT_FALSE(m.player.logged("skip next advance"));
}

TEST(Timeline, ScriptVersion3MoviesUpToVersion9SkipTheAdvanceAfterAGoto)
{
    for (int version : {9, 10}) {
        MovieWriter writer = threeFrameMovie(version);
        RecordingPlayer player;
        ScriptPlayer movie(&player);
        player.root = &movie;
        deliver(movie, writer.build(MovieWriter::Compression::None));
        movie.gotoFrame(2);
        EXPECT_EQ(player.logged("skip next advance"), version == 9) << version;
        movie.play(false);
        EXPECT_TRUE(player.logged("videos play"));
    }
}

TEST(Timeline, PlayAtTheLastFrameAndLooping)
{
    TimelineMovie m;
    m.load(framedMovie(3).build(MovieWriter::Compression::None));
    m.movie.gotoFrame(2);
    m.movie.setFlags(m.movie.flags() & ~ScriptThread::Loop);
    m.movie.play(true);
    EXPECT_EQ(m.movie.currentFrame(), 0);
    EXPECT_TRUE(m.movie.playing());

    TimelineMovie looping;
    looping.load(framedMovie(3).build(MovieWriter::Compression::None));
    looping.movie.gotoFrame(2);
    looping.movie.play(true);
    EXPECT_EQ(looping.movie.currentFrame(), 2);
    // Reaching the End tag while looping goes back to frame 0 in the same step.
    EXPECT_EQ(looping.movie.advance(1, false), ScriptThread::TagEnd);
    EXPECT_EQ(looping.movie.currentFrame(), 0);
    EXPECT_TRUE(looping.movie.playing());

    // A one-frame movie standing on frame 0 stops instead.
    TimelineMovie single;
    single.load(framedMovie(1).build(MovieWriter::Compression::None));
    EXPECT_EQ(single.movie.advance(1, false), ScriptThread::TagEnd);
    EXPECT_FALSE(single.movie.playing());
}

TEST(Timeline, AdvanceFollowsTheLoadedFrames)
{
    const std::vector<uint8_t> file = framedMovie(4).build(MovieWriter::Compression::None);
    TimelineMovie m;
    // Deliver everything but the last two frames' tags.
    const size_t cut = file.size() - 14;
    m.movie.pushData(file.data(), int32_t(cut), true);
    const int32_t loaded = m.movie.lastLoadedFrame();
    ASSERT_GE(loaded, 0);
    for (int i = 0; i < 5; ++i)
        m.movie.advance(1, false);
    EXPECT_EQ(m.movie.currentFrame(), loaded);
    m.movie.pushData(file.data() + cut, int32_t(file.size() - cut), false);
    m.movie.advance(1, false);
    EXPECT_EQ(m.movie.currentFrame(), loaded + 1);
}

TEST(Timeline, StoppedTimelineRemembersItsTargetUntilTheDataArrives)
{
    const std::vector<uint8_t> file = framedMovie(5).build(MovieWriter::Compression::None);
    TimelineMovie m;
    const size_t cut = file.size() - 14;
    m.movie.pushData(file.data(), int32_t(cut), true);
    ASSERT_EQ(m.movie.currentFrame(), 0);
    m.movie.stop();
    m.movie.gotoFrame(4);
    EXPECT_LT(m.movie.currentFrame(), 4);
    EXPECT_EQ(m.movie.pendingFrame(), 4);
    EXPECT_TRUE(m.movie.flags() & ScriptThread::WaitedForData);
    m.movie.pushData(file.data() + cut, int32_t(file.size() - cut), false);
    EXPECT_EQ(m.movie.currentFrame(), 4);
}

TEST(Timeline, LabelsByNameAndByFrame)
{
    TimelineMovie m;
    m.load(framedMovie(6).build(MovieWriter::Compression::None));
    EXPECT_EQ(m.movie.findLabel("Four", 0, true), 3);
    EXPECT_EQ(m.movie.findLabel("four", 0, true), -1);
    EXPECT_EQ(m.movie.findLabel("four", 0, false), 3);
    EXPECT_EQ(m.movie.findLabel("Four", 4, true), -1);
    std::string label;
    EXPECT_TRUE(m.movie.labelOfFrame(3, label));
    EXPECT_EQ(label, "Four");
    EXPECT_FALSE(m.movie.labelOfFrame(2, label));
    m.movie.gotoFrame(3);
    EXPECT_EQ(m.movie.currentLabel(), "Four");
}

TEST(Timeline, ScriptVersion3RootsAreNumberedByThePlayer)
{
    RecordingPlayer player;
    DisplayList window(&player.tree);
    ScriptPlayer first(&player);
    ScriptPlayer second(&player);
    player.root = &first;
    deliver(first, threeFrameMovie().build(MovieWriter::Compression::None));
    RecordingLoaderInfo info;
    second.setDisplayList(&window);
    second.setLoaderInfo(&info);
    second.setLoadFlags(ScriptPlayer::ShownLikeRoot);
    deliver(second, threeFrameMovie().build(MovieWriter::Compression::None));
    std::vector<std::string> roots;
    for (const PlacementRecord& placement : player.placements) {
        if (placement.character && placement.character->kind == SCharacter::RootPlaceholder)
            roots.push_back(placement.name + "@" + std::to_string(placement.depth));
    }
    EXPECT_EQ(roots, (std::vector<std::string> {"root1@0", "root2@0"}));
}

TEST(Timeline, EachClipEventFiresOncePerFrame)
{
    TimelineMovie m;
    m.load(framedMovie(3).build(MovieWriter::Compression::None));
    m.movie.advance(1, false); // the enter-frame event empties the event bits
    m.player.log.clear();
    EXPECT_TRUE(m.movie.dispatchClipEvent(1));
    EXPECT_FALSE(m.movie.dispatchClipEvent(1));
    m.movie.advance(1, false);
    EXPECT_TRUE(m.movie.dispatchClipEvent(1));
    EXPECT_EQ(m.player.count("actions event 0"), 2u);
}

TEST(Timeline, SkipAndDisabledAdvance)
{
    TimelineMovie m;
    m.load(framedMovie(3).build(MovieWriter::Compression::None));
    m.movie.setFlags(m.movie.flags() | ScriptThread::SkipNextAdvance);
    m.movie.advance(1, false);
    EXPECT_EQ(m.movie.currentFrame(), 0);
    m.movie.advance(1, false);
    EXPECT_EQ(m.movie.currentFrame(), 1);
    m.movie.setFlags(m.movie.flags() | ScriptThread::AdvanceDisabled);
    m.movie.advance(1, false);
    EXPECT_EQ(m.movie.currentFrame(), 1);
}

} // namespace
} // namespace displaytest
