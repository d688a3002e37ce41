#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace displaytest {
namespace {

struct Load {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    RecordingLoaderInfo info;
};

MovieWriter movieWithAttributes(int version, std::optional<uint32_t> attributes)
{
    MovieWriter writer(version);
    writer.setFrameRect(0, 2000, 0, 2000);
    if (attributes)
        writer.tag(69, TagBody().u32(*attributes));
    writer.tag(87, TagBody().u16(9).u32(0).bytes(std::vector<uint8_t>(30, 0)));
    writer.showFrame();
    writer.end();
    return writer;
}

TEST(LoadChecks, FileAttributesAndThePrimaryPlayerRule)
{
    struct Case {
        const char* name;
        int version;
        std::optional<uint32_t> attributes;
        bool primary;
        bool qs3;
        int badContent;
    };
    const Case cases[] = {
        {"no attributes tag in a secondary player", 9, std::nullopt, false, false, 0},
        {"first-generation attributes in a secondary player", 9, 0u, false, false, 1},
        {"first-generation attributes in the primary player", 9, 0u, true, false, 0},
        {"script version 3", 9, 8u, true, true, 0},
        {"script version 3 in a version 8 movie", 8, 8u, true, true, 1},
    };
    for (const Case& c : cases) {
        Load load;
        load.player.primary = c.primary;
        load.player.root = &load.movie;
        deliver(load.movie, movieWithAttributes(c.version, c.attributes).build(MovieWriter::Compression::None));
        EXPECT_EQ(load.movie.isQS3(), c.qs3) << c.name;
        EXPECT_EQ(load.player.badContent, c.badContent) << c.name;
        EXPECT_TRUE(load.movie.fileAttributes() & ScriptPlayer::ChecksDone) << c.name;
        EXPECT_EQ(load.movie.fileAttributes() & 0xFF, c.attributes.value_or(0) | ScriptPlayer::ChecksDone) << c.name;
    }
}

TEST(LoadChecks, IncompleteAttributesTagDelaysTheChecksAndTheHeader)
{
    // Prefix, 7-byte rectangle, rate and count: the attributes tag spans bytes 19 to 50.
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(69, TagBody().u32(8).bytes(std::vector<uint8_t>(26, 0)));
    writer.showFrame();
    writer.end();
    const std::vector<uint8_t> with = writer.build(MovieWriter::Compression::None);
    Load load;
    load.movie.pushData(with.data(), 36, true); // past 34 bytes, the tag not whole
    EXPECT_FALSE(load.movie.attributesChecked());
    EXPECT_FALSE(load.movie.headerRead());
    load.movie.pushData(with.data() + 36, int32_t(with.size() - 36), false);
    EXPECT_TRUE(load.movie.attributesChecked());
    EXPECT_TRUE(load.movie.headerRead());

    // Any other incomplete first tag does not hold the checks back.
    const std::vector<uint8_t> without = movieWithAttributes(10, std::nullopt).build(MovieWriter::Compression::None);
    Load other;
    other.movie.pushData(without.data(), 36, true);
    EXPECT_TRUE(other.movie.attributesChecked());
    EXPECT_TRUE(other.movie.headerRead());
}

TEST(LoadChecks, WholeMovieTooShortForTheFirstTagWindowStillReachesItsFirstFrame)
{
    // Fewer than ten bytes follow the stage rectangle: only the movie's end lets the checks run.
    for (const char* description : {"version 7\nstage 100 80\nrate 30\nshowframe\n",
                                    "version 10\nstage 100 80\nrate 30\nshowframe\n"}) {
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
        const std::vector<uint8_t> file = writer.build(compression);
        for (const size_t chunk : {file.size(), size_t(1)}) {
            Load load;
            load.player.root = &load.movie;
            for (size_t at = 0; at + chunk < file.size(); at += chunk)
                load.movie.pushData(&file[at], int32_t(chunk), at == 0);
            EXPECT_FALSE(load.movie.attributesChecked()) << description << chunk;
            const size_t last = file.size() - chunk;
            load.movie.pushData(&file[last], int32_t(chunk), last == 0);
            load.movie.streamComplete();
            EXPECT_TRUE(load.movie.attributesChecked()) << description << chunk;
            EXPECT_TRUE(load.movie.headerRead()) << description << chunk;
            EXPECT_EQ(load.movie.frameCount(), 1) << description << chunk;
            EXPECT_EQ(load.movie.lastLoadedFrame(), ScriptPlayer::allFramesLoaded) << description << chunk;
            EXPECT_EQ(load.movie.currentFrame(), 0) << description << chunk;
            EXPECT_TRUE(load.player.logged("start play")) << description << chunk;
        }
    }
}

TEST(LoadChecks, ReloadOfAMovieThatForbidsIt)
{
    Load load;
    load.info.reload = true;
    load.movie.setLoaderInfo(&load.info);
    deliver(load.movie, movieWithAttributes(10, 0x01000008u).build(MovieWriter::Compression::None));
    EXPECT_EQ(load.info.errors, std::vector<int> {3764});
    EXPECT_EQ(load.info.log.front(), "close");
    EXPECT_FALSE(load.movie.attributesChecked());
}

TEST(LoadChecks, CodeImportForbiddenByTheLoaderContext)
{
    for (bool fromBytes : {false, true}) {
        for (int32_t minimumVersion : {7, 9}) {
            Load load;
            load.info.allowCodeImport = false;
            load.info.fromBytes = fromBytes;
            load.player.minimumVersion = minimumVersion;
            load.movie.setLoaderInfo(&load.info);
            const std::vector<uint8_t> file = movieWithAttributes(10, 8u).build(MovieWriter::Compression::None);
            deliver(load.movie, file, 16);
            EXPECT_TRUE(load.player.logged("remove movie"));
            EXPECT_EQ(load.movie.bytesLoaded(), 0) << "no chunk of a refused stream is parsed";
            if (fromBytes)
                EXPECT_EQ(load.info.thrown, std::vector<int> {minimumVersion > 7 ? 3226 : 3015});
            else
                EXPECT_EQ(load.info.errors, std::vector<int> {3226});
        }
    }
}

TEST(LoadChecks, FirstGenerationMovieBlocking)
{
    struct Case {
        int setting;
        bool scriptFlag;
        bool applicationSandbox;
        bool blocked;
    };
    const Case cases[] = {
        {1, false, false, true},  {1, false, true, false}, {1, true, true, true},
        {0, false, false, false}, {0, true, false, true},  {2, true, false, false},
    };
    for (const Case& c : cases) {
        Load load;
        load.player.disableQvm1 = c.setting;
        load.player.scriptDisabledQvm1 = c.scriptFlag;
        load.info.applicationSandbox = c.applicationSandbox;
        load.movie.setLoaderInfo(&load.info);
        deliver(load.movie, movieWithAttributes(8, std::nullopt).build(MovieWriter::Compression::None));
        EXPECT_EQ(!load.info.errors.empty() && load.info.errors[0] == 2111, c.blocked)
            << c.setting << c.scriptFlag << c.applicationSandbox;
    }
    Load bytes;
    bytes.player.disableQvm1 = 1;
    bytes.info.fromBytes = true;
    bytes.movie.setLoaderInfo(&bytes.info);
    deliver(bytes.movie, movieWithAttributes(8, std::nullopt).build(MovieWriter::Compression::None));
    EXPECT_EQ(bytes.info.thrown, std::vector<int> {2111});
}

TEST(LoadChecks, LocalSandboxesCannotLoadEachOther)
{
    struct Case {
        const char* url;
        uint32_t attributes;
        int requester;
        bool refused;
    };
    const Case cases[] = {
        {"file:///game/a.swf", 0x08, 2, true},
        {"file:///game/a.swf", 0x09, 2, false},
        {"file:///game/a.swf", 0x09, 1, true},
        {"http://host/a.swf", 0x09, 2, false},
    };
    for (const Case& c : cases) {
        Load load;
        load.movie.setLoaderInfo(&load.info);
        load.movie.setUrls(c.url, c.url);
        load.movie.setRequesterSandboxKind(c.requester);
        deliver(load.movie, movieWithAttributes(10, c.attributes).build(MovieWriter::Compression::None));
        EXPECT_EQ(!load.info.errors.empty() && load.info.errors[0] == 2140, c.refused) << c.url << c.attributes;
    }
}

TEST(LoadChecks, QueryStrings)
{
    std::string query;
    EXPECT_FALSE(ScriptPlayer::queryStringOf("a.swf#x?y=1", query));
    ASSERT_TRUE(ScriptPlayer::queryStringOf("a.swf?y=1#x", query));
    EXPECT_EQ(query, "y=1#x");
    EXPECT_FALSE(ScriptPlayer::queryStringOf("a.swf", query));

    for (int version : {8, 9}) {
        Load load;
        load.movie.setUrls("http://host/a.swf?level=3", "http://host/a.swf?level=3");
        deliver(load.movie, movieWithAttributes(version, std::nullopt).build(MovieWriter::Compression::None), 10);
        if (version == 8)
            EXPECT_GT(load.player.variables.size(), 1u);
        else
            EXPECT_EQ(load.player.variables, std::vector<std::string> {"level=3"});
    }
}

TEST(LoadChecks, RootMovieParametersApplyOnce)
{
    Load load;
    load.player.root = &load.movie;
    load.player.movieParameters = "a=1&b=2";
    deliver(load.movie, movieWithAttributes(10, 8u).build(MovieWriter::Compression::None), 5);
    EXPECT_EQ(load.player.variables, std::vector<std::string> {"a=1&b=2"});
    EXPECT_TRUE(load.player.logged("log 0 66"));
}

TEST(Readiness, DebugFileUrls)
{
    EXPECT_EQ(ScriptPlayer::debugFileUrl("movie.swf?x=1"), "movie.swd?x=1");
    EXPECT_EQ(ScriptPlayer::debugFileUrl("movie.SWF"), "movie.SWF.swd");
    EXPECT_EQ(ScriptPlayer::debugFileUrl("movie.cgi"), "movie.cgi.swd");
    EXPECT_EQ(ScriptPlayer::debugFileUrl("movie.swf"), "movie.swd");
    EXPECT_EQ(ScriptPlayer::debugFileUrl("get.php?m=1"), "get.php.swd?m=1");
}

TEST(Readiness, DebuggerTagsDecideTheDebuggingKind)
{
    for (bool qs3 : {false, true}) {
        MovieWriter writer(10);
        writer.setFrameRect(0, 2000, 0, 2000);
        if (qs3)
            writer.tag(69, TagBody().u32(8));
        writer.tag(64, TagBody().u16(0).string("secret"));
        writer.tag(87, TagBody().u16(9).u32(0).bytes(std::vector<uint8_t>(30, 0)));
        writer.showFrame();
        writer.end();
        Load load;
        load.player.root = &load.movie;
        load.movie.setUrls("http://host/game.swf", "http://host/game.swf");
        deliver(load.movie, writer.build(MovieWriter::Compression::None));
        EXPECT_EQ(load.player.debugKind, qs3 ? 1 : 0);
        if (qs3) {
            EXPECT_TRUE(load.player.urlRequests.empty());
        } else {
            ASSERT_EQ(load.player.urlRequests.size(), 1u);
            EXPECT_EQ(load.player.urlRequests[0].first, "http://host/game.swd");
            EXPECT_EQ(load.player.urlRequests[0].second, 0x400u);
        }
    }
}

TEST(Readiness, LoadEventIsPostedOnce)
{
    // Three frames in one chunk: posted at the first call after it.
    Load whole;
    whole.movie.pushData(nullptr, 0, true);
    const std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::None);
    whole.movie.pushData(file.data(), int32_t(file.size()), true);
    EXPECT_TRUE(whole.movie.loadEventSent());
    whole.movie.streamComplete();
    whole.movie.streamDone(1, 10);
    EXPECT_EQ(whole.player.count("actions event 0"), 1u);
    EXPECT_TRUE(whole.movie.loadCompleted());

    // Bytewise: posted once the first frame has arrived.
    Load bytewise;
    size_t at = 0;
    while (at < file.size() && bytewise.movie.lastLoadedFrame() < 0) {
        EXPECT_FALSE(bytewise.movie.loadEventSent());
        bytewise.movie.pushData(&file[at], 1, at == 0);
        ++at;
    }
    EXPECT_TRUE(bytewise.movie.loadEventSent());
    EXPECT_LT(at, file.size());
}

TEST(Readiness, OutcomesOnTheLoader)
{
    Load failed;
    failed.movie.setLoaderInfo(&failed.info);
    failed.movie.streamDone(0, 10);
    Load opened;
    opened.movie.setLoaderInfo(&opened.info);
    opened.movie.noteStreamOpened();
    opened.movie.streamDone(0, 10);
    EXPECT_EQ(failed.info.errors, std::vector<int> {2035});
    EXPECT_EQ(opened.info.errors, std::vector<int> {2036});

    // For root content above version 12, a load whose prefix never arrived is unknown.
    Load root;
    ScriptPlayer rootMovie(&root.player);
    root.player.root = &rootMovie;
    deliver(rootMovie, movieWithAttributes(13, 8u).build(MovieWriter::Compression::None));
    root.movie.setLoaderInfo(&root.info);
    const uint8_t partial[] = {'F', 'W', 'S'};
    root.movie.pushData(partial, 3, true);
    root.movie.streamDone(1, 13);
    EXPECT_EQ(root.info.log.back(), "complete");
    EXPECT_EQ(root.info.errors, std::vector<int> {2124});
}

TEST(Readiness, LoadedTextDecoding)
{
    std::string text;
    const uint8_t utf16le[] = {0xFF, 0xFE, 'a', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};
    ASSERT_TRUE(ScriptPlayer::decodeLoadedText(utf16le, sizeof utf16le, text));
    EXPECT_EQ(text, "a\xC3\xA9\xF0\x9F\x98\x80");
    const uint8_t utf16be[] = {0xFE, 0xFF, 0, 'x', 0, 'y', 0};
    ASSERT_TRUE(ScriptPlayer::decodeLoadedText(utf16be, sizeof utf16be, text));
    EXPECT_EQ(text, "xy");
    const uint8_t utf8[] = {0xEF, 0xBB, 0xBF, 'o', 'k'};
    ASSERT_TRUE(ScriptPlayer::decodeLoadedText(utf8, sizeof utf8, text));
    EXPECT_EQ(text, "ok");
    EXPECT_FALSE(ScriptPlayer::decodeLoadedText(nullptr, 0, text));
}

} // namespace
} // namespace displaytest

#include "display/DebugFileStream.h"
#include "display/DiscardStream.h"
#include "display/PolicyFileStream.h"

namespace displaytest {
namespace {

TEST(ConsumerStreams, PolicyFileTextGoesToTheManager)
{
    RecordingPlayer player;
    auto* stream = new PolicyFileStream(&player);
    stream->setUrls("http://host/crossdomain.xml", "http://host/crossdomain.xml");
    const std::string text = "<cross-domain-policy/>";
    stream->pushData(reinterpret_cast<const uint8_t*>(text.data()), 10, true);
    stream->pushData(reinterpret_cast<const uint8_t*>(text.data()) + 10, int32_t(text.size() - 10), false);
    stream->streamDone(1, 10);
    EXPECT_EQ(player.policyFiles, std::vector<std::string> {text + "|http://host/crossdomain.xml|1"});
}

// Data loads delete their movie object when they end (the leak check sees one that stays).
TEST(ConsumerStreams, DataLoadsDeliverTheirTextAndEnd)
{
    RecordingPlayer player;
    auto deliver = [](ScriptPlayer* load, const std::string& text, uint32_t flags, int32_t version) {
        load->pushData(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        load->streamDone(flags, version);
    };
    auto* object = new ScriptPlayer(&player);
    object->setObjectTarget();
    deliver(object, "\xEF\xBB\xBF" "a=1&b=2", 1, 8);
    auto* raw = new ScriptPlayer(&player);
    raw->setObjectTarget();
    deliver(raw, "\xEF\xBB\xBFx", 1, 5);
    auto* failed = new ScriptPlayer(&player);
    failed->setObjectTarget();
    deliver(failed, "lost", 0, 8);
    EXPECT_EQ(player.count("onData a=1&b=2"), 1u);
    EXPECT_EQ(player.count("onData \xEF\xBB\xBFx"), 1u);
    EXPECT_EQ(player.count("onData undefined"), 1u);

    ScriptPlayer level2(&player);
    player.levels[2] = &level2;
    auto* byNumber = new ScriptPlayer(&player);
    byNumber->setLevelTarget(2);
    deliver(byNumber, "score=10", 1, 8);
    auto* byPath = new ScriptPlayer(&player);
    byPath->setPathTarget("_level2");
    deliver(byPath, "score=11", 1, 8);
    auto* missing = new ScriptPlayer(&player);
    missing->setLevelTarget(5);
    deliver(missing, "score=12", 1, 8);
    auto* failedLevel = new ScriptPlayer(&player);
    failedLevel->setLevelTarget(2);
    deliver(failedLevel, "score=13", 0, 8);
    EXPECT_EQ(player.variables, (std::vector<std::string> {"score=10", "score=11"}));
}

TEST(ConsumerStreams, DiscardStreamKeepsTheBytesUntilItEnds)
{
    RecordingPlayer player;
    auto* stream = new DiscardStream(&player, 1);
    const uint8_t bytes[] = {'F', 'W', 'S', 10, 9, 0, 0, 0, 1};
    stream->setBytesTotal(9);
    stream->pushData(bytes, 9, true);
    EXPECT_EQ(stream->dataLength(), 9);
    EXPECT_EQ(stream->bytesReceived(), 9);
    EXPECT_EQ(stream->bytesLoaded(), 0);
    stream->streamDone(1, 10);
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

TEST(ConsumerStreams, RootMovieWaitsForItsDebugFile)
{
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(64, TagBody().u16(0).string(""));
    writer.tag(87, TagBody().u16(9).u32(0).bytes(std::vector<uint8_t>(30, 0)));
    writer.showFrame();
    writer.end();
    RecordingPlayer player;
    ScriptPlayer movie(&player);
    player.root = &movie;
    player.awaitingDebugFile = &movie;
    movie.setUrls("http://host/game.swf", "http://host/game.swf");
    deliver(movie, writer.build(MovieWriter::Compression::None));
    ASSERT_EQ(player.urlRequests.size(), 1u);
    EXPECT_FALSE(player.logged("start play"));

    auto* file = new DebugFileStream(&player, &movie);
    EXPECT_TRUE(file->isDebugStream());
    EXPECT_FALSE(movie.isDebugStream());
    const uint8_t bytes[] = {1, 2, 3};
    file->pushData(bytes, 3, true);
    file->streamDone(1, 10);
    EXPECT_TRUE(player.logged("debug file 3"));
    EXPECT_TRUE(player.logged("start play"));
}

TEST(ConsumerStreams, DebugFileForAMovieThatWentAway)
{
    RecordingPlayer player;
    auto movie = std::make_unique<ScriptPlayer>(&player);
    auto* file = new DebugFileStream(&player, movie.get());
    player.awaitingDebugFile = movie.get();
    movie.reset();
    file->streamDone(1, 10);
    EXPECT_FALSE(player.logged("debug file 0"));
}

} // namespace
} // namespace displaytest

namespace displaytest {
namespace {

// The URL loader brackets a delivery: the bytes and a successful end wait for finishStream.
TEST(StreamBracket, AHeldMovieIsParsedAndCompletedOnlyWhenTheStreamFinishes)
{
    Load load;
    load.movie.setLoaderInfo(&load.info);
    load.movie.beginStream(4);
    const std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::None);
    deliver(load.movie, file, 100);
    load.movie.streamDone(1, 10);
    EXPECT_EQ(load.movie.heldData(), file);
    EXPECT_EQ(load.movie.bytesLoaded(), 0);
    EXPECT_TRUE(load.movie.completionHeld());
    EXPECT_EQ(std::count(load.info.log.begin(), load.info.log.end(), "complete"), 0);

    load.movie.finishStream(true);
    EXPECT_EQ(load.movie.streamHandle(), 0);
    EXPECT_TRUE(load.movie.heldData().empty());
    EXPECT_FALSE(load.movie.completionHeld());
    EXPECT_EQ(load.movie.bytesLoaded(), int32_t(file.size()));
    EXPECT_EQ(load.info.progressBytes, int32_t(file.size()));
    EXPECT_EQ(load.info.log.back(), "complete");
    EXPECT_TRUE(load.movie.loadCompleted());
}

TEST(StreamBracket, AFailedOrRefusedStreamNeverParsesWhatWasHeld)
{
    const std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::None);
    {
        Load load;
        load.movie.setLoaderInfo(&load.info);
        load.movie.noteStreamOpened();
        load.movie.beginStream(4);
        deliver(load.movie, file);
        load.movie.finishStream(false);
        EXPECT_EQ(load.movie.bytesLoaded(), 0);
        EXPECT_EQ(load.info.errors, std::vector<int> {2036});
    }
    {
        // The check refuses the second chunk, after the first was held.
        Load load;
        load.movie.setLoaderInfo(&load.info);
        load.movie.beginStream(4);
        load.movie.pushData(file.data(), 20, true);
        load.info.allowCodeImport = false;
        load.movie.pushData(file.data() + 20, int32_t(file.size() - 20), false);
        load.movie.streamDone(1, 10);
        load.movie.finishStream(true);
        EXPECT_EQ(load.movie.streamHandle(), 0);
        EXPECT_EQ(load.movie.bytesLoaded(), 0);
        EXPECT_EQ(std::count(load.info.log.begin(), load.info.log.end(), "complete"), 0);
        EXPECT_EQ(load.info.errors, std::vector<int> {3226});
    }
}

// A data load ends with its movie object: the text reaches "onData" only after the bracket.
TEST(StreamBracket, AHeldDataLoadDeliversItsTextWhenTheStreamFinishes)
{
    RecordingPlayer player;
    auto* load = new ScriptPlayer(&player);
    load->setObjectTarget();
    load->beginStream(4);
    const std::string text = "a=1&b=2";
    load->pushData(reinterpret_cast<const uint8_t*>(text.data()), 3, true);
    load->pushData(reinterpret_cast<const uint8_t*>(text.data()) + 3, int32_t(text.size() - 3), false);
    load->streamDone(1, 8);
    EXPECT_EQ(player.count("onData a=1&b=2"), 0u);
    load->finishStream(true);
    EXPECT_EQ(player.count("onData a=1&b=2"), 1u);
}

} // namespace
} // namespace displaytest
