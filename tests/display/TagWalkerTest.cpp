#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

struct WalkedMovie {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    WalkedMovie() { player.root = &movie; }
    void load(const MovieWriter& writer) { deliver(movie, writer.build(MovieWriter::Compression::None)); }
};

MovieWriter qs3Movie()
{
    MovieWriter writer(13);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(69, TagBody().u32(0x08));
    return writer;
}

MovieWriter legacyMovie(int version = 8)
{
    MovieWriter writer(version);
    writer.setFrameRect(0, 2000, 0, 2000);
    return writer;
}

TagBody shape(uint16_t id)
{
    return TagBody().u16(id).rect(0, 100, 0, 100).u8(0).u8(0).u8(0);
}

TEST(TagWalker, PlaceObjectWithoutColorTransformUsesIdentity)
{
    MovieWriter writer = legacyMovie();
    writer.tag(2, shape(3));
    writer.tag(4, TagBody().u16(3).u16(5).matrix(40, -60));
    writer.tag(4, TagBody().u16(99).u16(6).matrix(0, 0));
    writer.tag(5, TagBody().u16(1234).u16(5));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    ASSERT_EQ(m.player.placements.size(), 2u); // root placeholder, then the shape; id 99 places nothing
    const PlacementRecord& placed = m.player.placements[1];
    EXPECT_EQ(placed.depth, 5);
    EXPECT_EQ(placed.character->id, 3);
    EXPECT_EQ(placed.matrix.tx, 40);
    EXPECT_EQ(placed.matrix.ty, -60);
    EXPECT_FALSE(placed.flags & PlacementRecord::HasColorTransform);
    EXPECT_EQ(placed.colorTransform, ColorTransform());
    EXPECT_TRUE(m.player.logged("remove 5"));
    EXPECT_EQ(m.player.badContent, 0);
}

TEST(TagWalker, ScriptBlocksAreHandedOverOnceAtShowFrame)
{
    MovieWriter writer = qs3Movie();
    writer.tag(2, shape(4));
    writer.tag(82, TagBody().u32(1).string("lazy").u32(0));
    writer.tag(82, TagBody().u32(0).string("eager"));
    writer.tag(72, TagBody().u32(0x00102E10).u32(7)); // real byte code: never linked
    writer.tag(76, TagBody().u16(2).u16(0).string("Main").u16(4).string("Shape4"));
    writer.showFrame();
    writer.tag(2, shape(5));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    const std::vector<std::string> expected = {"abc 4 lazy", "abc 0 now", "uncompiled alert", "bind Main", "bind Shape4",
                                               "run scripts"};
    std::vector<std::string> handOff;
    for (const std::string& entry : m.player.log) {
        if (entry.rfind("abc", 0) == 0 || entry.rfind("bind", 0) == 0 || entry == "run scripts" || entry == "uncompiled alert")
            handOff.push_back(entry);
    }
    EXPECT_EQ(handOff, expected);
    EXPECT_EQ(m.player.symbolClasses[1].first, 4);

    // Replaying frame 0 after a backward seek hands nothing over again.
    ASSERT_EQ(m.movie.advance(1, false), 0);
    EXPECT_EQ(m.movie.currentFrame(), 1);
    m.movie.gotoFrame(0);
    EXPECT_EQ(m.movie.currentFrame(), 0);
    EXPECT_EQ(m.player.count("bind Main"), 1u);
    EXPECT_EQ(m.player.blocks.size(), 2u);
}

TEST(TagWalker, UnresolvedSymbolClassHoldsThePendingScripts)
{
    MovieWriter writer = qs3Movie();
    writer.tag(82, TagBody().u32(0).string("a"));
    writer.tag(76, TagBody().u16(1).u16(0).string("Unresolved"));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    EXPECT_TRUE(m.player.logged("bind Unresolved"));
    EXPECT_FALSE(m.player.logged("run scripts"));
}

TEST(TagWalker, SeekingSkipsActionsButNotPlacements)
{
    MovieWriter writer = legacyMovie();
    writer.tag(14, TagBody().u16(8).u8(0x3F).u32(10).bytes(std::vector<uint8_t>(10, 0)));
    writer.showFrame();
    writer.tag(12, TagBody().u8(0x07).u8(0));
    writer.tag(15, TagBody().u16(8).u8(0));
    writer.tag(2, shape(3));
    writer.tag(26, TagBody().u8(0x02).u16(2).u16(3));
    writer.showFrame();
    writer.tag(12, TagBody().u8(0x06).u8(0));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    m.player.log.clear();
    m.movie.gotoFrame(2);
    EXPECT_EQ(m.movie.currentFrame(), 2);
    EXPECT_EQ(m.player.count("actions event -1"), 1u);
    EXPECT_TRUE(m.player.logged("place 2"));
    EXPECT_EQ(m.player.actions.back().length, 2);

    // Played normally, frame 1 runs its action.
    m.movie.gotoFrame(0);
    m.player.log.clear();
    m.movie.play(false);
    m.movie.advance(1, false);
    EXPECT_TRUE(m.player.logged("actions event -1"));
}

TEST(TagWalker, DefineSoundFormats)
{
    MovieWriter writer = legacyMovie();
    writer.tag(14, TagBody().u16(1).u8(0x9F).u32(100).u8(1));  // format 9: deleted again
    writer.tag(14, TagBody().u16(2).u8(0x2F).u32(1152).u16(0xFFF0).u8(0xFF)); // MP3 with its seek
    writer.tag(14, TagBody().u16(3).u8(0x3E).u32(4).u32(0));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    EXPECT_EQ(m.movie.findCharacter(1), nullptr);
    SCharacter* mp3 = m.movie.findCharacter(2);
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(mp3->soundLatencySeek, -16);
    EXPECT_EQ(mp3->soundSampleCount, 1152u);
    EXPECT_EQ(mp3->data.length, 1);
    ASSERT_NE(m.movie.findCharacter(3), nullptr);
    EXPECT_EQ(m.movie.findCharacter(3)->data.length, 4);
}

TEST(TagWalker, VideoFramesFillTheirTableEntryModuloTheFrameCount)
{
    MovieWriter writer = legacyMovie();
    writer.tag(60, TagBody().u16(9).u16(5).u16(32).u16(24).u8(0x07).u8(2));
    writer.tag(61, TagBody().u16(9).u16(7).u8(1).u8(2).u8(3));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    SCharacter* video = m.movie.findCharacter(9);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->bounds, (SRECT {0, 640, 0, 480}));
    EXPECT_EQ(video->video->flags, 0x06);
    EXPECT_EQ(video->video->frameLengths[2], 3);
    EXPECT_EQ(video->video->frameLengths[0], 0);
}

TEST(TagWalker, EndAndMissingEnd)
{
    MovieWriter ended = legacyMovie();
    ended.tag(9, TagBody().u8(1).u8(2).u8(3));
    ended.showFrame();
    ended.end();
    WalkedMovie a;
    a.load(ended);
    EXPECT_EQ(a.movie.doTag(), 0);
    EXPECT_TRUE(a.movie.flags() & ScriptThread::EndReached);
    EXPECT_EQ(a.movie.doTag(), ScriptThread::TagEnd);

    MovieWriter open = legacyMovie();
    open.showFrame();
    open.tag(9, TagBody().u8(1).u8(2).u8(3));
    WalkedMovie b;
    b.load(open);
    EXPECT_EQ(b.movie.doTag(), 0);
    EXPECT_EQ(b.movie.doTag(), ScriptThread::TagWait);
    EXPECT_EQ(b.movie.doTag(), ScriptThread::TagWait);
}

TEST(TagWalker, AFailedReadInsideATagStopsThePlayer)
{
    MovieWriter writer = legacyMovie(10);
    writer.showFrame();
    // PlaceObject3 asking for an opaque background with only two bytes left.
    writer.tag(70, TagBody().u8(0x00).u8(0x40).u16(1).u8(0xFF).u8(0xFF));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    EXPECT_EQ(m.movie.advance(1, false), ScriptThread::TagAborted);
    EXPECT_TRUE(m.player.fatal);
    EXPECT_EQ(m.movie.doTag(), ScriptThread::TagAborted);
}

TEST(TagWalker, PlaceObject3WithClassNameAndImage)
{
    MovieWriter writer = qs3Movie();
    writer.tag(21, TagBody().u16(7).u32(0xE0FFD8FF).u32(0), true);
    // HasImage | HasClassName | HasCharacter, name "Pic": the symbol must be a bitmap.
    writer.tag(70, TagBody().u8(0x02).u8(0x18).u16(3).string("Pic"));
    writer.tag(70, TagBody().u8(0x22).u8(0x00).u16(4).u16(7).string("inst"));
    writer.tag(94, TagBody().u8(0x02).u8(0x00).u16(5).u16(7).u8(0x0A).u8(0x01));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    SCharacter* bitmap = m.movie.findCharacter(7);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->kind, SCharacter::Bitmap);
    // The data starts at the tag's own long header, 8 bytes before the byte after the id.
    EXPECT_EQ(m.movie.movieBytes()[bitmap->data.position], uint8_t(21 << 6 | 0x3F));
    EXPECT_TRUE(m.player.logged("bitmap core 7"));
    // The unresolved class drops its tag; the others place by id.
    ASSERT_EQ(m.player.placements.size(), 3u);
    EXPECT_EQ(m.player.placements[1].name, "inst");
    EXPECT_TRUE(m.player.logged("metadata 2"));
}

TEST(TagWalker, ClassSymbolBitmapIsWrappedInABitmapShape)
{
    MovieWriter writer = qs3Movie();
    writer.tag(21, TagBody().u16(7).u32(0xE0FFD8FF).u32(0), true);
    writer.tag(70, TagBody().u8(0x02).u8(0x18).u16(3).string("Pic"));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    // Unresolved at first: only the root placeholder is placed.
    ASSERT_EQ(m.player.placements.size(), 1u);
    // Once the class names the bitmap, replaying the frame (a step seek) places it wrapped.
    m.player.classSymbols["Pic"] = m.movie.findCharacter(7);
    m.movie.advance(0, true);
    bool wrapped = false;
    for (const PlacementRecord& placement : m.player.placements)
        wrapped |= placement.character && placement.character->kind == SCharacter::BitmapShape;
    EXPECT_TRUE(wrapped);
}

TEST(TagWalker, ScenesAndFrameLabels)
{
    MovieWriter writer = qs3Movie();
    writer.tag(86, TagBody().encodedU32(2).encodedU32(0).string("Intro").encodedU32(2).string("Play")
                       .encodedU32(1).encodedU32(3).string("end"));
    writer.showFrame();
    writer.showFrame();
    writer.showFrame();
    writer.frameLabel("last");
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    const SceneAndLabelData* scenes = m.movie.sceneAndLabelData();
    ASSERT_NE(scenes, nullptr);
    ASSERT_EQ(scenes->scenes.size(), 2u);
    EXPECT_EQ(scenes->scenes[0].frameCount, 2);
    EXPECT_EQ(scenes->scenes[1].name, "Play");
    EXPECT_EQ(scenes->scenes[1].frameCount, 2);
    ASSERT_EQ(scenes->labels.size(), 1u);
    EXPECT_EQ(scenes->labels[0].frame, 3);
}

TEST(TagWalker, SceneCountBeyondTheBufferIsBadContent)
{
    MovieWriter writer = qs3Movie();
    writer.tag(86, TagBody().encodedU32(100000).encodedU32(0).string("x"));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    EXPECT_EQ(m.movie.sceneAndLabelData(), nullptr);
    EXPECT_EQ(m.player.badContent, 1);
}

TEST(TagWalker, SceneOffsetsOutOfOrderOrBeyondTheFramesAreBadContent)
{
    const uint32_t cases[][2] = {{0, 0x80000000u}, {0, 7}, {2, 1}, {0, 4}};
    for (const auto& offsets : cases) {
        MovieWriter writer = qs3Movie();
        writer.tag(86, TagBody().encodedU32(3).encodedU32(0).string("a").encodedU32(offsets[0]).string("b")
                           .encodedU32(offsets[1]).string("c").encodedU32(0));
        for (int i = 0; i < 4; ++i)
            writer.showFrame();
        writer.end();
        WalkedMovie m;
        m.load(writer);
        EXPECT_EQ(m.movie.sceneAndLabelData(), nullptr) << offsets[0] << " " << offsets[1];
        EXPECT_EQ(m.player.badContent, 1);
    }
}

TEST(TagWalker, LabelAndSceneTextsEndInsideTheirTag)
{
    // Neither tag's text is terminated before the tag ends; the next tag's bytes hold a zero.
    MovieWriter scenes = qs3Movie();
    scenes.tag(86, TagBody().encodedU32(1).encodedU32(0).bytes("Main", 4));
    scenes.tag(9, TagBody().u8(0).u8(0).u8(0));
    scenes.showFrame();
    scenes.end();
    WalkedMovie s;
    s.load(scenes);
    EXPECT_EQ(s.movie.sceneAndLabelData(), nullptr);
    EXPECT_EQ(s.player.badContent, 1);

    MovieWriter labels = qs3Movie();
    labels.tag(43, TagBody().bytes("open", 4));
    labels.tag(9, TagBody().u8(0).u8(0).u8(0));
    labels.showFrame();
    labels.end();
    WalkedMovie l;
    l.load(labels);
    EXPECT_EQ(l.movie.currentLabel(), "");
    std::string label;
    EXPECT_FALSE(l.movie.labelOfFrame(0, label));
    EXPECT_EQ(l.movie.findLabel("open", 0, true), -1);
}

TEST(TagWalker, LimitsTabIndexBackgroundAndInitActions)
{
    MovieWriter writer = legacyMovie();
    writer.tag(65, TagBody().u16(500).u16(30));
    writer.tag(39, TagBody().u16(12).u16(1).u16(1 << 6));
    writer.tag(59, TagBody().u16(12).u8(0x07).u8(0));
    writer.tag(59, TagBody().u16(12).u8(0x07).u8(0));
    writer.tag(66, TagBody().u16(3).u16(9));
    writer.tag(9, TagBody().u8(0x11).u8(0x22).u8(0x33));
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.movie.setDisplayList(&m.player.tree.mainList());
    m.load(writer);
    EXPECT_TRUE(m.player.logged("recursion 500"));
    EXPECT_TRUE(m.player.logged("timeout 30000"));
    EXPECT_EQ(m.player.count("init event -1"), 1u);
    EXPECT_TRUE(m.player.logged("tab 3 9"));
    EXPECT_TRUE(m.player.logged("background 1122867 1"));
    SCharacter* sprite = m.movie.findCharacter(12);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->spriteFrameCount, 1);
    EXPECT_EQ(sprite->spriteTagStreamLength, 2);
}

TEST(TagWalker, SpriteTimelineReadsItsOwnTags)
{
    MovieWriter writer = legacyMovie();
    writer.tag(2, shape(3));
    TagBody sprite;
    sprite.u16(12).u16(2);
    sprite.u16(26 << 6 | 5).u8(0x02).u16(1).u16(3); // PlaceObject2 depth 1 of shape 3
    sprite.u16(1 << 6).u16(28 << 6 | 2).u16(1).u16(1 << 6).u16(0);
    writer.tag(39, sprite);
    writer.showFrame();
    writer.end();
    WalkedMovie m;
    m.load(writer);
    ScriptThread timeline(&m.player);
    timeline.bindSprite(&m.movie, m.movie.findCharacter(12));
    SObject spriteObject;
    timeline.setRootObject(&spriteObject);
    m.player.log.clear();
    EXPECT_EQ(timeline.seekFrame(0, false), 0);
    EXPECT_EQ(m.player.log, std::vector<std::string> {"place 1"});
    EXPECT_EQ(timeline.seekFrame(1, false), 0);
    EXPECT_TRUE(m.player.logged("remove 1"));
    EXPECT_EQ(timeline.seekFrame(2, false), ScriptThread::TagEnd);
}

TEST(TagWalker, FindEndTag)
{
    MovieWriter writer = legacyMovie();
    writer.showFrame();
    writer.tag(9, TagBody().u8(1).u8(2).u8(3));
    writer.end();
    const std::vector<uint8_t> movie = writer.uncompressed();
    RecordingPlayer player;
    const int32_t tags = 8 + 7 + 4;
    EXPECT_EQ(ScriptPlayer::findEndTag(movie.data() + tags, int32_t(movie.size()) - tags, &player), 7);
    EXPECT_EQ(ScriptPlayer::findEndTag(movie.data() + tags, 5, &player), 0);
    EXPECT_EQ(player.badContent, 1);
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

TEST(TagWalker, DebuggerAndTelemetryTags)
{
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(63, TagBody().bytes(std::vector<uint8_t>(16, 0x42)));
    writer.tag(64, TagBody().u16(0).string("digest"));
    writer.tag(93, TagBody().u16(0).bytes(std::vector<uint8_t>(31, 1))); // 31 bytes: ignored
    writer.tag(93, TagBody().u16(0).bytes(std::vector<uint8_t>(32, 7)));
    writer.tag(93, TagBody().u16(0));
    writer.showFrame();
    writer.end();
    RecordingPlayer player;
    ScriptPlayer movie(&player);
    player.root = &movie;
    deliver(movie, writer.build(MovieWriter::Compression::None));
    EXPECT_TRUE(player.logged("movie id 66"));
    EXPECT_EQ(player.tagState, 0);
    EXPECT_TRUE(player.logged(".swf.debug 1"));
    EXPECT_TRUE(player.logged("password digest"));
    EXPECT_EQ(player.count("detailed metrics 7"), 1u);
    EXPECT_EQ(player.count("detailed metrics"), 1u);
    EXPECT_EQ(player.count("detailed metrics 1"), 0u);

    // In a movie that is not the root, the telemetry tag is reported and ignored.
    RecordingPlayer other;
    ScriptPlayer child(&other);
    ScriptPlayer root(&other);
    other.root = &root;
    child.setLoadFlags(ScriptPlayer::ShownLikeRoot);
    deliver(child, writer.build(MovieWriter::Compression::None));
    EXPECT_TRUE(other.logged("telemetry error .tlm.detailedMetrics.error"));
    EXPECT_FALSE(other.logged("password digest"));
}

} // namespace
} // namespace displaytest
