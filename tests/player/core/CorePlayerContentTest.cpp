#include "display/ClipActions.h"
#include "display/DisplayList.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/SoundServices.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/DisplayContext.h"
#include "display/render/VideoUploadTarget.h"
#include "gc/GC.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/ScriptPlayerHandle.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLRequest.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerFilter.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace player {
namespace {

constexpr uint64_t kContentStepNs = 1000000000ull / 60;

// Decoded pixels the cache may drop: purging frees them.
class DecodedPixels final : public display::BitmapCacheItem
{
public:
    explicit DecodedPixels(display::BitmapCache* cache) : BitmapCacheItem(cache) {}
    int32_t kind() const override { return TagDecode; }
    uint32_t byteSize() const override { return present ? 4096 : 0; }
    bool canPurge() const override { return present; }
    void purge() override
    {
        present = false;
        removeFromCache();
    }
    void decode() override { present = true; }

    bool present = true;
};

// A mixer whose stream channel stands at the frame the test sets.
class PacingSound final : public display::SoundServices
{
public:
    void defineSound(display::SCharacter*) override {}
    void startSound(display::ScriptPlayer*, display::SCharacter*, const display::SoundInfo&) override {}
    int startStreamChannel(display::ScriptThread*, uint8_t, int64_t) override { return 1; }
    void stopStreamChannel(int) override {}
    int32_t channelFrame(int) const override { return frame; }
    void decodeStreamBlock(int, const display::StreamBlock&) override {}

    int32_t frame = 0;
};

// The player's own movie side playing a two-frame movie in level 0 at 30 frames a second, stepped at 60 Hz.
class CorePlayerContentTest : public platform::host::testing::HeapHostTest
{
protected:
    display::ScriptPlayer* load(const char* description = "version 10\nstage 100 80\nrate 30\n"
                                                          "shape box\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n"
                                                          "  line 0 200\n  line -200 0\n  line 0 -200\nend\n"
                                                          "place box 1 name \"first\" at 0 0\nshowframe\n"
                                                          "place box 2 name \"second\" at 400 0\nshowframe\n")
    {
        const std::vector<uint8_t> bytes = build(description);
        display::ScriptPlayer* movie = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
        return movie;
    }
    static std::vector<uint8_t> build(const char* description)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        EXPECT_TRUE(tools::MovieScript::parse(description, writer, compression, error)) << error;
        return writer.build(compression);
    }
    void step(int count)
    {
        for (int i = 0; i < count; ++i) {
            now += kContentStepNs;
            clock().advanceTo(now);
            player.doPlay(1);
        }
    }
    int childCount()
    {
        int count = 0;
        for (display::SObject* child = player.levels->displayObject()->firstChild; child; child = child->nextSibling)
            ++count;
        return count;
    }

    ASyncManager manager;
    // Before the player: its movies close their stream channels while it goes.
    PacingSound sound;
    testing::HeadlessPlayer player{manager, nullptr};
    uint64_t now = 0;
};

TEST_F(CorePlayerContentTest, LevelZeroPlaysThroughTheFrameStepOnTheMainList)
{
    display::ScriptPlayer* movie = load();
    CorePlayerContent& content = player.movieContent();
    ASSERT_EQ(player.levels, movie);
    EXPECT_EQ(player.movieServices(), static_cast<display::PlayerServices*>(&content));
    EXPECT_EQ(player.frameContent, static_cast<FrameContent*>(&content));
    EXPECT_EQ(content.rootMovie(), movie);
    EXPECT_TRUE(player.movieStarted);
    EXPECT_EQ(player.rootMovieWidth, 100);
    EXPECT_EQ(content.mainList().rootMovie, movie);
    EXPECT_EQ(childCount(), 1);
    // The first frame is due one period after the start.
    step(2);
    EXPECT_EQ(player.statsFrames, 1);
    EXPECT_EQ(childCount(), 2);
    for (int i = 0; i < 4 && player.statsFrames < 2; ++i)
        step(1);
    ASSERT_EQ(player.statsFrames, 2);
    EXPECT_EQ(childCount(), 1) << "back on the first frame";
}

TEST_F(CorePlayerContentTest, GoingToARootFrameShowsItAndStopsTheRootTimeline)
{
    display::ScriptPlayer* movie = load();
    player.movieContent().gotoRootFrame(1);
    EXPECT_EQ(movie->currentFrame(), 1);
    EXPECT_EQ(childCount(), 2);
    step(8);
    EXPECT_EQ(movie->currentFrame(), 1) << "the root timeline stopped there";
}

// A sprite with clip actions for enter frame and mouse down.
constexpr const char* kClipActionMovie = "version 6\nstage 100 80\nsprite hero frames 1\n  showframe\nend\n"
                                         "place hero 1 name \"hero\" clipaction 2 8100 clipaction 16 8400\nshowframe\n";

TEST_F(CorePlayerContentTest, WhileTheSettingsDialogIsUpPointerClipEventsSkipUntrustedMovies)
{
    load(kClipActionMovie);
    const uint32_t enterFrame = 0x2;
    const uint32_t mouseDown = 0x10;
    player.settingsDialogActive = true;
    EXPECT_FALSE(player.dispatchClipEvent(mouseDown, false));
    EXPECT_TRUE(player.dispatchClipEvent(enterFrame, false)) << "enter frame reaches every movie";
    player.settingsDialogActive = false;
    EXPECT_TRUE(player.dispatchClipEvent(mouseDown, false));
}

TEST_F(CorePlayerContentTest, ScriptDuplicatesAndRemovesClips)
{
    load(kClipActionMovie);
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    display::SObject* root = player.levels->displayObject();
    display::SObject* hero = root->firstChild;
    ASSERT_NE(hero, nullptr);
    legacy::ScriptObject* init = legacy.newScriptObject();
    init->setMemberByName("speed", legacy.number(4));
    display::SObject* copy = legacy.duplicateClip(hero, "copy", 5, init);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "copy");
    EXPECT_EQ(childCount(), 2);
    EXPECT_EQ(legacy.clipObject(copy)->getMember("speed"), legacy.number(4)) << "the init object's members";
    EXPECT_EQ(legacy.duplicateClip(hero, "below", -1, nullptr), nullptr);
    EXPECT_EQ(legacy.duplicateClip(root, "level", 3, nullptr), nullptr) << "a movie's root is not copied";

    legacy.removeClip(copy);
    EXPECT_EQ(childCount(), 1);

    display::ScriptPlayer* upper = player.movieForLevel(&player.movieContent().mainList(), 1, false, false);
    const std::vector<uint8_t> bytes = build(kClipActionMovie);
    upper->pushData(bytes.data(), int32_t(bytes.size()), true);
    upper->streamComplete();
    for (int i = 0; i < 8 && !upper->displayObject(); ++i)
        step(1);
    ASSERT_NE(upper->displayObject(), nullptr);
    legacy.removeClip(upper->displayObject());
    EXPECT_EQ(player.findMovieByLevel(1), nullptr) << "removing a level's root clip unloads the level";
}

int g_clipObjectReleases = 0;

void countClipObjectRelease(void*)
{
    ++g_clipObjectReleases;
}

// A value that refers to a clip holds the clip's script object weakly, with the clip's target
// path: kept past its clip it finds nothing and keeps nothing alive, and once a clip stands at
// that path again it designates that one.
TEST_F(CorePlayerContentTest, AReferenceKeptPastItsClipFindsTheClipPutAtItsPath)
{
    load(kClipActionMovie);
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    display::SObject* root = player.levels->displayObject();
    display::SObject* copy = legacy.duplicateClip(root->firstChild, "copy", 5, nullptr);
    ASSERT_NE(copy, nullptr);
    legacy::ScriptObject* rootObject = legacy.clipObject(root);
    g_clipObjectReleases = 0;
    legacy.clipObject(copy)->setNativeData(copy, &countClipObjectRelease);
    rootObject->setMemberByName("saved", legacy.displayObjectReference(copy));
    rootObject->setMemberByName("made", legacy.context().makeObject(legacy.clipObject(copy)));
    EXPECT_EQ(legacy.toText(rootObject->getMember("saved")), "_level0.copy");
    EXPECT_EQ(LegacyRuntime::toDisplayObject(rootObject->getMember("made")), copy);

    legacy.removeClip(copy);
    for (const char* name : {"saved", "made"}) {
        const legacy::ScriptAtom kept = rootObject->getMember(name);
        EXPECT_EQ(LegacyRuntime::toDisplayObject(kept), nullptr) << name;
        EXPECT_EQ(legacy.toText(kept), "") << name;
        EXPECT_EQ(legacy.atomToObject(kept), nullptr) << name;
    }
    legacy.context().collector().collect(false);
    EXPECT_EQ(g_clipObjectReleases, 1) << "the references kept the removed clip's object alive";

    display::SObject* again = legacy.duplicateClip(root->firstChild, "copy", 6, nullptr);
    ASSERT_NE(again, nullptr);
    for (const char* name : {"saved", "made"}) {
        const legacy::ScriptAtom kept = rootObject->getMember(name);
        EXPECT_EQ(LegacyRuntime::toDisplayObject(kept), again) << name;
        EXPECT_EQ(legacy.atomToObject(kept), legacy.clipObject(again)) << name;
        EXPECT_EQ(legacy.toText(kept), "_level0.copy") << name;
    }
    legacy.removeClip(again);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(rootObject->getMember("saved")), nullptr) << "the clip found again went too";
}

// What the runtime keeps about a clip outside script values (the clip a function's timeline
// defined it on, the clip a queued body runs on, the clip a context's `_root` names) refers to it
// the same way: once the clip is removed and freed, none of them reaches it.
TEST_F(CorePlayerContentTest, RecordsThatNameAClipFindNothingOnceItIsRemoved)
{
    load(kClipActionMovie);
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    display::SObject* root = player.levels->displayObject();
    display::SObject* copy = legacy.duplicateClip(root->firstChild, "copy", 5, nullptr);
    ASSERT_NE(copy, nullptr);
    legacy::ScriptObject* rootObject = legacy.clipObject(root);

    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 7;
    code->registerCount = 3;
    code->flags = LegacyFunctionCode::kPreloadRoot | LegacyFunctionCode::kPreloadParent;
    code->definingClip = legacy.displayObjectValue(copy);
    legacy::ScriptObject* function = legacy.newScriptFunction(std::move(code));
    rootObject->setMemberByName("defined", LegacyRuntime::objectValue(function));
    auto queueCall = [&]() -> const QueuedLegacyCall& {
        EXPECT_TRUE(legacy.callLegacyFunction(nullptr, nullptr, legacy::ScriptAtom::undefined(), 0, false, function));
        legacy.pop();
        return legacy.queuedCalls.back();
    };
    EXPECT_EQ(LegacyRuntime::toDisplayObject(queueCall().targetClip), copy);
    LegacySecurityContext* context = legacy.addSecurityContext(legacy.getGlobalObject()->domain() + 1, false);
    context->rootClip = legacy.displayObjectValue(copy);
    EXPECT_EQ(legacy.rootClipOfContext(false, context), copy);

    legacy.removeClip(copy);
    legacy.context().collector().collect(false);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(legacy.queuedCalls.back().targetClip), nullptr);
    EXPECT_EQ(legacy.rootClipOfContext(false, context), nullptr);
    EXPECT_EQ(legacy.resolveTargetPath(LegacyRuntime::objectValue(rootObject), "_root", 0, context), rootObject)
        << "a context whose root clip went starts from the first level";
    const QueuedLegacyCall& later = queueCall();
    EXPECT_EQ(LegacyRuntime::toDisplayObject(later.targetClip), nullptr);
    EXPECT_EQ(later.registers.at(1).value(), legacy::ScriptAtom::undefined()) << "no _root of a clip gone";
    EXPECT_EQ(later.registers.at(2).value(), legacy::ScriptAtom::undefined()) << "no _parent of a clip gone";
}

// Releases of first-generation objects by their native data: 1 for garbage, 2 for the kept one.
int g_garbageReleases = 0;
int g_keptReleases = 0;

void countCollectedRelease(void* data)
{
    ++(data == reinterpret_cast<void*>(1) ? g_garbageReleases : g_keptReleases);
}

// The player's first-generation values collect as its collector's policy decides: what nothing
// reaches goes, what a clip holds stays.
TEST_F(CorePlayerContentTest, FirstGenerationValuesNothingReachesAreCollected)
{
    load(kClipActionMovie);
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    const gc::GC& collector = legacy.context().collector();
    legacy::ScriptObject* rootObject = legacy.clipObject(player.levels->displayObject());
    legacy::ScriptObject* kept = legacy.newScriptObject();
    kept->setNativeData(reinterpret_cast<void*>(2), &countCollectedRelease);
    kept->setMemberByName("text", legacy.string("kept text"));
    rootObject->setMemberByName("kept", LegacyRuntime::objectValue(kept));
    g_garbageReleases = g_keptReleases = 0;
    const std::uint32_t sweeps = collector.sweepCount();
    // Two sweeps at least; a collection at every allocation (a stress build) sweeps twice before
    // any garbage but the newest exists, so it runs on until some goes.
    for (int i = 0; i < 1000000 && (collector.sweepCount() < sweeps + 2 || g_garbageReleases == 0); ++i) {
        legacy::ScriptObject* garbage = legacy.newScriptObject();
        garbage->setNativeData(reinterpret_cast<void*>(1), &countCollectedRelease);
        garbage->setMemberByName("n", legacy.number(i + 0.5));
    }
    EXPECT_GE(collector.sweepCount(), sweeps + 2) << "the player's context collects";
    EXPECT_GT(g_garbageReleases, 0);
    EXPECT_EQ(g_keptReleases, 0);
    legacy::ScriptAtom text;
    ASSERT_TRUE(legacy.getMemberByName(legacy::LegacyContext::asObject(rootObject->getMember("kept")), "text", text));
    EXPECT_EQ(legacy.toText(text), "kept text");
}

TEST_F(CorePlayerContentTest, ANewLevelZeroMoviePlaysAfterTheResetItsLoadCauses)
{
    load();
    step(4);
    display::ScriptPlayer* next = load("version 9\nstage 60 40\nrate 20\nshowframe\nshowframe\n");
    EXPECT_TRUE(player.movieStarted);
    EXPECT_EQ(player.rootContentVersion, 9);
    EXPECT_EQ(player.rootMovieWidth, 60);
    EXPECT_EQ(player.levels, next);
    step(8);
    EXPECT_GE(player.statsFrames, 2) << "the frame step runs the new movie";
}

TEST_F(CorePlayerContentTest, ALoadersContentBuildsItsFirstFrameWithoutTakingTheStage)
{
    display::ScriptPlayer* root = load();
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    ASSERT_TRUE(tools::MovieScript::parse("version 10\nattributes script3\nstage 40 30\nrate 30\nshowframe\nshowframe\n", writer,
                                          compression, error))
        << error;
    const std::vector<uint8_t> bytes = writer.build(compression);
    displaytest::RecordingLoaderInfo info;
    // A hidden-level import stays unbuilt; a script loader's content shows its first frame.
    display::ScriptPlayer* hidden = player.newLoaderMovie(7);
    display::ScriptPlayer* shown = player.newLoaderContentMovie(8);
    for (display::ScriptPlayer* movie : {hidden, shown}) {
        movie->setLoaderInfo(&info);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
    }
    EXPECT_EQ(hidden->currentFrame(), -1);
    EXPECT_EQ(shown->currentFrame(), 0);
    ASSERT_NE(shown->displayObject(), nullptr);
    EXPECT_EQ(player.levels, root);
    EXPECT_EQ(player.movieContent().mainList().rootMovie, root) << "the stage stays the root movie's";
    EXPECT_EQ(player.rootMovieWidth, 100);
    hidden->setLoaderInfo(nullptr);
    shown->setLoaderInfo(nullptr);
}

TEST_F(CorePlayerContentTest, AnExtensionLibraryLoadsAtOnceKeepsItsDefinitionsAndShowsNothing)
{
    display::ScriptPlayer* root = load();
    const std::vector<uint8_t> library = build("version 19\nstage 1 1\nrate 24\n"
                                               "shape dot\n  fill solid #00ff00\n  use fill0 1\n  move 0 0\n  line 20 0\n"
                                               "  line 0 20\n  line -20 0\n  line 0 -20\nend\nexport dot \"Dot\"\n"
                                               "place dot 1 at 0 0\nshowframe\n");
    display::ScriptPlayer* movie = player.loadLibraryMovie("app:/ext.one", library);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->resolvedUrl(), "app:/ext.one");
    EXPECT_TRUE(movie->isComplete());
    EXPECT_NE(movie->findExportIn("Dot"), nullptr);
    EXPECT_EQ(movie->displayObject(), nullptr) << "the library's root leaves its hidden list";
    EXPECT_EQ(player.levels, root);
    EXPECT_EQ(player.levels->nextLevel, nullptr);
    EXPECT_EQ(player.loaderMovies, nullptr);
    EXPECT_EQ(childCount(), 1) << "the stage shows the root movie's first frame only";
    EXPECT_EQ(player.rootMovieWidth, 100);

    const std::vector<uint8_t> notAMovie = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'};
    EXPECT_EQ(player.loadLibraryMovie("app:/ext.two", notAMovie), nullptr);
}

TEST_F(CorePlayerContentTest, EachFrameAgesTheBitmapCacheAndEmptiesTheUrlQueue)
{
    load();
    CorePlayerContent& content = player.movieContent();
    const uint32_t stamp = content.bitmapCache().useStamp();
    // A request whose target names nothing is dropped when the queue is processed.
    auto* request = new URLRequest(&player);
    request->url = "http://site.test/data.txt";
    ASSERT_TRUE(player.addUrlRequest(request));
    ASSERT_NE(player.urlRequestHead, nullptr);
    step(1);
    EXPECT_EQ(content.bitmapCache().useStamp(), stamp) << "no frame ran yet";
    EXPECT_NE(player.urlRequestHead, nullptr);
    step(1);
    EXPECT_EQ(content.bitmapCache().useStamp(), stamp + 1);
    EXPECT_EQ(player.urlRequestHead, nullptr);
    step(10);
    EXPECT_GT(player.statsFrames, 4);
    EXPECT_EQ(content.bitmapCache().useStamp(), stamp + uint32_t(player.statsFrames)) << "one tick a frame";
}

TEST_F(CorePlayerContentTest, ARemovedObjectLeavesNoScriptObjectBehind)
{
    load();
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    for (int i = 0; i < 8 && childCount() < 2; ++i)
        step(1);
    ASSERT_EQ(childCount(), 2);
    display::SObject* second = player.levels->displayObject()->firstChild->nextSibling;
    legacy::ScriptObject* object = legacy.clipObject(second);
    ASSERT_EQ(object->displayObject(), second);
    // Looping back to the first frame removes "second".
    for (int i = 0; i < 8 && childCount() > 1; ++i)
        step(1);
    ASSERT_EQ(childCount(), 1);
    EXPECT_EQ(object->displayObject(), nullptr);
    EXPECT_NE(legacy.clipObject(player.levels->displayObject()->firstChild), object);
}

TEST_F(CorePlayerContentTest, MovieCallsReachThePlayer)
{
    display::ScriptPlayer* movie = load();
    CorePlayerContent& content = player.movieContent();
    EXPECT_EQ(content.findMovieByLevel(0), movie);
    EXPECT_EQ(content.findMovieByLevel(3), nullptr);
    EXPECT_EQ(content.levelOfTargetPath("_level7"), 7);
    EXPECT_EQ(&content.decoderRules(), static_cast<const codecs::PlayerRules*>(&player));
    content.reportBadContent();
    EXPECT_TRUE(player.fatalError);
    EXPECT_TRUE(content.fatalError());
}

TEST_F(CorePlayerContentTest, AStreamSoundAheadRunsItsFramesAndOneBehindHoldsThem)
{
    player.movieContent().setSoundServices(&sound);
    // Version 5: the frame count follows the sound's lead alone, without the latency estimate.
    std::string description = "version 5\nstage 100 80\nrate 30\nstreamhead 3 3 16 1 1470\n";
    for (int frame = 0; frame < 20; ++frame)
        description += "streamblock 0000\nshowframe\n";
    display::ScriptPlayer* movie = load(description.c_str());
    ASSERT_NE(movie->streamSoundState().channel, 0) << "the first frame opens the stream";
    step(6);
    EXPECT_EQ(player.statsFrames, 0) << "the sound stands on the timeline's frame: nothing is due";

    sound.frame = movie->currentFrame() + 3;
    step(1);
    EXPECT_EQ(player.statsFrames, 3) << "three frames ahead: three frames in one step";
    EXPECT_EQ(movie->currentFrame(), sound.frame);
    sound.frame = movie->currentFrame() - 1;
    step(6);
    EXPECT_EQ(player.statsFrames, 3) << "behind the timeline: no frame";
    player.movieContent().setSoundServices(nullptr);
    step(3);
    EXPECT_GT(player.statsFrames, 3) << "without sound output the clock paces again";
}

// A mixer that records where stream channels start and the blocks their decoders receive.
class RecordingStreamSound final : public display::SoundServices
{
public:
    void defineSound(display::SCharacter*) override {}
    void startSound(display::ScriptPlayer*, display::SCharacter*, const display::SoundInfo&) override {}
    int startStreamChannel(display::ScriptThread*, uint8_t, int64_t startSample44) override
    {
        starts.push_back(startSample44);
        return 1;
    }
    void stopStreamChannel(int) override {}
    int32_t channelFrame(int) const override { return 0; }
    void decodeStreamBlock(int, const display::StreamBlock& block) override { blocks.push_back(block.sampleCount); }

    std::vector<int64_t> starts;
    std::vector<int32_t> blocks;
};

// An MP3 file written as the stream sound of a timeline: the feeder hands the channel one block per
// frame, each the MP3 frames that end within that frame's time.
TEST_F(CorePlayerContentTest, AStreamWrittenFromAnMp3FeedsOneBlockAFrame)
{
    // Ten MPEG-1 layer 3 frames of 1152 samples at 44100 Hz (128 kbit/s, 417 bytes each).
    const std::string folder = ::testing::TempDir() + "/mp3-stream";
    std::filesystem::create_directories(folder);
    std::string mp3;
    for (int i = 0; i < 10; ++i)
        mp3 += std::string("\xFF\xFB\x90\x44", 4) + std::string(413, char(i));
    std::ofstream(folder + "/music.mp3", std::ios::binary) << mp3;
    std::string description = "version 10\nstage 100 80\nrate 30\nstreamsound music mp3 music.mp3\n";
    for (int frame = 0; frame < 12; ++frame)
        description += "showframe\n";
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    ASSERT_TRUE(tools::MovieScript::parse(description, writer, compression, error, "stream", folder)) << error;
    std::filesystem::remove_all(folder);
    const std::vector<uint8_t> bytes = writer.build(compression);

    RecordingStreamSound recording;
    player.movieContent().setSoundServices(&recording);
    display::ScriptPlayer* movie = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
    movie->pushData(bytes.data(), int32_t(bytes.size()), true);
    movie->streamComplete();
    EXPECT_EQ(recording.starts, std::vector<int64_t> {0}) << "frame 0's block opens the stream at its start";
    // 1470 samples a frame: the frames end at 1152, 2304, ... and go to the frame they end in.
    int fedFrames = 0;
    while (movie->feedStreamSound() && fedFrames < 20)
        ++fedFrames;
    EXPECT_EQ(recording.blocks, (std::vector<int32_t> {1152, 1152, 1152, 2304, 1152, 1152, 1152, 2304}));
    EXPECT_EQ(fedFrames, 13) << "every frame and the end";

    player.movieContent().setSoundServices(nullptr);
}

TEST_F(CorePlayerContentTest, PausingReleasesTheDecodedBitmaps)
{
    load();
    CorePlayerContent& content = player.movieContent();
    DecodedPixels pixels(&content.bitmapCache());
    pixels.markUsed();
    ASSERT_EQ(content.bitmapCache().count(display::BitmapCacheItem::TagDecode), 1u);
    player.pause();
    EXPECT_FALSE(pixels.present);
    EXPECT_EQ(content.bitmapCache().count(display::BitmapCacheItem::TagDecode), 0u);
}

// A placed screen video counts as the player's active video while its timeline plays (a pause
// only records what the timeline does meanwhile) and hears its "renderState" in the frame step.
TEST_F(CorePlayerContentTest, APlacedVideoIsActiveWhileItsTimelinePlaysAndHearsItsRenderStateAfterTheDraw)
{
    display::ScriptPlayer* movie = load("version 10\nstage 100 80\nrate 30\nvideostream v 1 16 16 3\n"
                                        "videoframe v 0 13001000100011789c6360f8cf308a46d148450019e2ff01\n"
                                        "place v 1 at 0 0\nshowframe\n");
    CorePlayerContent& content = player.movieContent();
    display::SObject* video = player.levels->displayObject()->firstChild;
    ASSERT_NE(video, nullptr);
    video->makeAuxOwn().attachedVideo = content.attachVideo(*video);
    ASSERT_NE(video->aux().attachedVideo, nullptr);
    std::vector<std::string> renderStates;
    content.setEventObserver([&](const std::string& line) {
        if (line.find("renderState") != std::string::npos)
            renderStates.push_back(line);
    });
    display::SCharacter* frame = video->aux().attachedVideo->frameBitmap(*video);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->bitmapCore->width(), 16);
    EXPECT_EQ(player.activeVideoCount, 1);
    // The first frame's "renderState" waits for the frame step, out of the drawing.
    EXPECT_TRUE(renderStates.empty());
    step(4);
    EXPECT_EQ(renderStates, (std::vector<std::string> {"  event renderState -"}));

    movie->stop();
    EXPECT_EQ(player.activeVideoCount, 0);
    movie->play(false);
    EXPECT_EQ(player.activeVideoCount, 1);

    player.pause();
    movie->stop();
    EXPECT_EQ(player.activeVideoCount, 1) << "recorded only";
    player.resume();
    EXPECT_EQ(player.activeVideoCount, 0);
    player.pause();
    movie->play(false);
    player.resume();
    EXPECT_EQ(player.activeVideoCount, 1);

    // The object lets its decoder go with its host.
    video->makeAuxOwn().attachedVideo.reset();
    EXPECT_EQ(player.activeVideoCount, 0);
}

// The display context of a GPU renderer that draws video pictures from upload targets; its
// targets take every picture.
class VideoTargetContext final : public display::DisplayContext
{
public:
    struct Target final : display::VideoUploadTarget
    {
        Target(int32_t w, int32_t h) : w(w), h(h) {}
        int32_t width() const override { return w; }
        int32_t height() const override { return h; }
        bool matches() const override { return true; }
        bool supportsAlpha() const override { return false; }
        bool beginUpload() override { return true; }
        void uploadRegion(const uint8_t* const[4], int32_t, int32_t, int32_t, int32_t, int32_t) override { ++uploads; }
        void endUpload() override {}
        void setColourMode(int32_t) override {}
        int32_t w, h;
        int uploads = 0;
    };

    bool beginFrame(int32_t) override { return true; }
    void finishFrame() override {}
    int32_t kind() const override { return 2; }
    std::shared_ptr<display::VideoUploadTarget> createVideoTarget(int32_t width, int32_t height, uint32_t) override
    {
        made = std::make_shared<Target>(width, height);
        return made;
    }

    std::shared_ptr<Target> made;
};

// A Sorenson video shown on a GPU renderer's context decodes into the context's target; its bitmap
// is a placeholder without pixels that software drawing reads as the pixels the bitmap path holds.
TEST_F(CorePlayerContentTest, AVideoOnAGpuContextDecodesIntoItsTargetAndReadsAsItsPicture)
{
    const std::filesystem::path flv = std::filesystem::temp_directory_path() / ("gpu-video-" + std::to_string(::getpid()) + ".flv");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=32x16 -frames:v 1 -c:v flv1 '" + flv.string() + "'").c_str()), 0);
    std::ifstream in(flv, std::ios::binary);
    const std::vector<uint8_t> stream {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(flv);
    std::string description = "version 10\nstage 100 80\nrate 30\nvideostream v 1 32 16 2\n";
    for (size_t at = 13; at + 11 <= stream.size();) {
        const size_t size = size_t(stream[at + 1]) << 16 | size_t(stream[at + 2]) << 8 | stream[at + 3];
        if (stream[at] == 9) {
            // The picture alone, without the FLV tag byte.
            description += "videoframe v 0 ";
            static const char digits[] = "0123456789abcdef";
            for (size_t i = at + 12; i < at + 11 + size; ++i)
                description += {digits[stream[i] >> 4], digits[stream[i] & 15]};
            description += "\n";
            break;
        }
        at += 11 + size + 4;
    }
    load((description + "place v 1 at 0 0\nshowframe\n").c_str());
    CorePlayerContent& content = player.movieContent();
    display::SObject* video = player.levels->displayObject()->firstChild;
    ASSERT_NE(video, nullptr);
    const auto frame = [&] {
        video->makeAuxOwn().attachedVideo = content.attachVideo(*video);
        return video->aux().attachedVideo->frameBitmap(*video);
    };
    const auto readAll = [](const display::SBitmapCore& core) {
        std::vector<uint64_t> pixels;
        for (int32_t y = 0; y < core.height(); ++y)
            for (int32_t x = 0; x < core.width(); ++x) {
                const display::LanePixel p = core.fetch(x, y);
                pixels.push_back(uint64_t(p.a) << 48 | uint64_t(p.r) << 32 | uint64_t(p.g) << 16 | p.b);
            }
        return pixels;
    };
    display::SCharacter* drawn = frame();
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->bitmapCore->hasPixels()) << "without a GPU context: the bitmap path";
    const std::vector<uint64_t> software = readAll(*drawn->bitmapCore);

    VideoTargetContext gpu;
    content.mainList().displayContext = &gpu;
    drawn = frame();
    ASSERT_NE(drawn, nullptr);
    const display::SBitmapCore& core = *drawn->bitmapCore;
    ASSERT_TRUE(gpu.made);
    EXPECT_EQ(core.videoTarget(), gpu.made.get());
    EXPECT_EQ(gpu.made->uploads, 1);
    EXPECT_EQ(core.format(), display::SBitmapCore::External);
    EXPECT_FALSE(core.hasPixels());
    EXPECT_EQ(core.width(), 32);
    EXPECT_EQ(readAll(core), software);

    // The object's end lets go of the target.
    video->makeAuxOwn().attachedVideo.reset();
    EXPECT_EQ(gpu.made.use_count(), 1);
    content.mainList().displayContext = nullptr;
}

TEST_F(CorePlayerContentTest, LegacyContentSeesTheVersionTheCapabilitiesAndTheScreenSize)
{
    load("version 7\nstage 100 80\nrate 30\nshowframe\n");
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    ASSERT_NE(player.levels->displayObject(), nullptr);
    legacy::ScriptObject* root = legacy.clipObject(player.levels->displayObject());
    EXPECT_EQ(legacy.toText(root->getMember("$version")), "IOS 19,0,0,169");

    player.capabilities.hasPrinting = true;
    player.capabilities.playerType = "External";
    player.serverString = "A=t&SA=t";
    legacy::ScriptObject* global = legacy.getGlobalObject();
    legacy::ScriptObject* capabilities =
        legacy::LegacyContext::asObject(legacy::LegacyContext::asObject(global->getMember("System"))->getMember("capabilities"));
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(capabilities->getMember("hasPrinting"), legacy::ScriptAtom::makeBool(true));
    EXPECT_EQ(capabilities->getMember("hasAccessibility"), legacy::ScriptAtom::makeBool(false));
    EXPECT_EQ(legacy.toText(capabilities->getMember("playerType")), "External");
    EXPECT_EQ(legacy.toText(capabilities->getMember("serverString")), "A=t&SA=t");

    const int32_t size[2] = {1024, 768};
    player.handlePlayerEvent(9, size);
    EXPECT_EQ(legacy.toText(capabilities->getMember("screenResolutionX")), "800") << "a root movie without a URL keeps its size";
    player.rootMovieUrl = "http://site.test/room.swf";
    player.handlePlayerEvent(9, size);
    EXPECT_EQ(legacy.toText(capabilities->getMember("screenResolutionX")), "1024");
    EXPECT_EQ(legacy.toText(capabilities->getMember("screenResolutionY")), "768");
}

// The player's own calls, outside any action block, follow the root movie's version: a character
// past the end of old content's text reads 0, of newer content's NaN; old content's split("") adds
// an empty element; names match whatever their case until version 7.
TEST_F(CorePlayerContentTest, NativesThePlayerCallsFollowTheRootMoviesVersion)
{
    struct Case {
        int version;
        bool codeBeyondTheEndIsNaN;
        int splitElements;
        bool namesIgnoreCase;
    };
    const Case cases[] = {{5, false, 4, true}, {6, true, 3, true}, {7, true, 3, false}};
    for (const Case& c : cases) {
        load(("version " + std::to_string(c.version) + "\nstage 100 80\nrate 30\nshowframe\n").c_str());
        LegacyRuntime& legacy = player.movieContent().legacyRuntime();
        ASSERT_EQ(legacy.versionMovieVersion(), c.version);
        EXPECT_EQ(legacy.actionContextVersion, -1);
        auto callString = [&](std::uint32_t method, legacy::ScriptAtom argument) {
            legacy::ScriptAtom boxed;
            EXPECT_TRUE(legacy.toObjectAtom(legacy.string("abc"), boxed));
            legacy::ScriptAtom function;
            legacy.makeNativeFunction(251, method, false, function);
            legacy.push(argument);
            legacy.callLegacyFunction(legacy::LegacyContext::asObject(boxed), nullptr, legacy::ScriptAtom::undefined(), 1, false,
                                      legacy::LegacyContext::asObject(function));
            return legacy.pop();
        };
        EXPECT_EQ(std::isnan(legacy.toNumber(callString(6, legacy.number(3)), true)), c.codeBeyondTheEndIsNaN) << c.version;
        legacy::ScriptObject* parts = legacy::LegacyContext::asObject(callString(12, legacy.string("")));
        ASSERT_NE(parts, nullptr);
        EXPECT_EQ(parts->getLength(), c.splitElements) << c.version;

        legacy::ScriptObject* root = legacy.clipObject(player.levels->displayObject());
        root->setMemberByName("Score", legacy.number(3));
        EXPECT_EQ(root->getMember("score") == legacy.number(3), c.namesIgnoreCase) << c.version;
    }
}

TEST_F(CorePlayerContentTest, PlacedLegacySpritesTakeTheirRegisteredClassOrMovieClip)
{
    LegacyRuntime& legacy = player.movieContent().legacyRuntime();
    legacy::ScriptObject* walkerPrototype = nullptr;
    legacy::ScriptObject* walker = legacy.makeNativeClass([](legacy::LegacyNativeCall&) {}, 0, &walkerPrototype);
    ASSERT_TRUE(legacy.registerClass("Walker", walker));
    load("version 7\nstage 100 80\nrate 30\n"
         "sprite walker\n  showframe\nend\nsprite plain\n  showframe\nend\nexport walker \"Walker\"\n"
         "place walker 1 name \"hero\" at 0 0\nplace plain 2 name \"other\" at 0 0\nshowframe\nshowframe\n");
    step(2);
    ASSERT_EQ(childCount(), 2);
    display::SObject* hero = player.levels->displayObject()->firstChild;
    legacy::ScriptObject* heroObject = legacy.clipObject(hero);
    EXPECT_EQ(heroObject->proto(), walkerPrototype);
    EXPECT_EQ(heroObject->getMember("constructor"), LegacyRuntime::objectValue(walker));

    legacy::ScriptAtom movieClip;
    ASSERT_TRUE(legacy.getMemberByName(legacy.getGlobalObject(), "MovieClip", movieClip));
    legacy::ScriptObject* other = legacy.clipObject(hero->nextSibling);
    EXPECT_EQ(other->proto(), legacy::LegacyContext::asObject(legacy::LegacyContext::asObject(movieClip)->getMember("prototype")));
}

TEST_F(CorePlayerContentTest, OlderAnimationsDrawAtLowQualityUnlessBestWasAskedFor)
{
    CorePlayerContent& content = player.movieContent();
    const struct {
        const char* movie;
        bool best;
        uint8_t lowQuality;
        uint8_t smoothing;
    } cases[] = {
        {"version 7\nstage 100 80\nrate 30\nshowframe\nshowframe\n", false, 1, 0},
        {"version 7\nstage 100 80\nrate 30\nshowframe\nshowframe\n", true, 0, 0},
        {"version 7\nstage 100 80\nrate 30\nshowframe\n", false, 0, 0},
        {"version 8\nstage 100 80\nrate 30\nshowframe\nshowframe\n", false, 0, 0},
        {"version 8\nstage 100 80\nrate 30\nshowframe\nshowframe\n", true, 0, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(c.movie)->headerRead()) << c.movie;
        player.bestQuality = c.best;
        content.setView(200, 160);
        EXPECT_EQ(content.mainList().lowQuality, c.lowQuality) << c.movie << c.best;
        EXPECT_EQ(content.mainList().smoothing, c.smoothing) << c.movie << c.best;
    }
}

TEST_F(CorePlayerContentTest, APlacementsFilterListBecomesTheObjectsFilters)
{
    // A blur of 4 by 4 at quality 1.
    load("version 10\nstage 100 80\nrate 30\nshape box\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line 200 0\n"
         "  line 0 200\n  line -200 0\n  line 0 -200\nend\nplace box 1 at 0 0 filters 0101000004000000040008\nshowframe\n");
    display::SObject* box = player.levels->displayObject()->firstChild;
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->layer(), nullptr);
    const auto* filters = static_cast<const render::FilterList*>(box->layer()->filters.get());
    ASSERT_NE(filters, nullptr);
    ASSERT_EQ(filters->count(), 1);
    EXPECT_EQ(filters->head()->kind(), render::PlayerFilter::Blur);
    EXPECT_TRUE(box->layer()->options.flags & display::RenderRoot::Filters);
}

// A clip with content of its own, placed with a name, a blend mode, filters and an enter-frame action.
constexpr const char* kClipTargetMovie =
    "version 10\nstage 100 80\nrate 30\nshape dot\n  fill solid #00ff00\n  use fill0 1\n  move 0 0\n  line 20 0\n"
    "  line 0 20\n  line -20 0\n  line 0 -20\nend\nsprite hero frames 1\n  place dot 1 at 0 0\n  showframe\nend\n"
    "place hero 1 name \"hero\" at 40 20 blend multiply filters 0101000004000000040008 clipaction 2 8100\nshowframe\n";
constexpr const char* kLoadedMovie = "version 10\nstage 40 30\nrate 30\nshape box\n  fill solid #0000ff\n  use fill0 1\n"
                                     "  move 0 0\n  line 20 0\n  line 0 20\n  line -20 0\n  line 0 -20\nend\n"
                                     "place box 1 at 0 0\nplace box 2 at 40 0\nshowframe\n";

int childrenOf(const display::SObject* object)
{
    int count = 0;
    for (display::SObject* child = object->firstChild; child; child = child->nextSibling)
        ++count;
    return count;
}

TEST_F(CorePlayerContentTest, AMovieLoadedIntoAClipTakesItsPlaceAndGoesWithIt)
{
    load(kClipTargetMovie);
    display::SObject* root = player.levels->displayObject();
    display::SObject* hero = root->firstChild;
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->name, "hero");
    const display::MATRIX matrix = hero->matrix;

    display::ScriptPlayer* movie = player.movieForClipTarget(hero->timeline);
    ASSERT_NE(movie, nullptr);
    display::SObject* placed = root->firstChild;
    ASSERT_EQ(placed, movie->displayObject());
    EXPECT_EQ(placed->nextSibling, nullptr) << "the clip is gone";
    EXPECT_EQ(placed->kind, display::SCharacter::RuntimePlaceholder);
    EXPECT_EQ(placed->timeline, movie);
    EXPECT_EQ(placed->ownTimeline.get(), movie);
    EXPECT_EQ(placed->depth, 1);
    EXPECT_EQ(placed->name, "hero");
    EXPECT_EQ(placed->matrix.tx, matrix.tx);
    EXPECT_EQ(placed->matrix.ty, matrix.ty);
    EXPECT_EQ(placed->aux().blendMode, 3) << "multiply";
    ASSERT_NE(placed->layer(), nullptr);
    ASSERT_NE(placed->layer()->filters, nullptr);
    EXPECT_EQ(placed->layer()->filters->count(), 1);
    ASSERT_TRUE(movie->hasClipActions());
    EXPECT_TRUE(movie->clipActions().allEventBits() & 0x2) << "the clip's actions stay with its place";
    EXPECT_EQ(childrenOf(placed), 0);

    const std::vector<uint8_t> bytes = build(kLoadedMovie);
    movie->pushData(bytes.data(), int32_t(bytes.size()), true);
    movie->streamComplete();
    step(4);
    EXPECT_EQ(childrenOf(placed), 2) << "the loaded movie shows inside the clip's place";
    EXPECT_EQ(root->firstChild, placed) << "and never as a root of its own";

    // Whatever removes the object ends its movie: the load's handle sees it go.
    ScriptPlayerHandle* handle = movie->handle();
    ++handle->referenceCount;
    player.movieContent().legacyRuntime().removeClip(placed);
    EXPECT_EQ(root->firstChild, nullptr);
    EXPECT_EQ(handle->movie, nullptr);
    display::ScriptPlayer::releaseHandle(handle);

    // A level's root clip is its level: the level's movie receives the load, its content unloaded.
    display::ScriptPlayer* upper = player.movieForLevel(&player.movieContent().mainList(), 1, false, false);
    upper->pushData(bytes.data(), int32_t(bytes.size()), true);
    upper->streamComplete();
    step(2);
    ASSERT_NE(upper->displayObject(), nullptr);
    EXPECT_EQ(player.movieForClipTarget(upper), upper);
    EXPECT_EQ(upper->bytesReceived(), 0);
    EXPECT_EQ(player.levels->nextLevel, upper) << "still the level's movie";
}

// The player's service listeners (the platform's load service among them) hear every network
// tick: one a frame, each while it listens.
TEST_F(CorePlayerContentTest, EveryFrameTicksThePlayersServiceListeners)
{
    struct Counting final : ServiceListener {
        bool tick() override
        {
            ++ticks;
            return true;
        }
        int ticks = 0;
    } first, second;
    load();
    player.serviceListeners.add(&first);
    player.serviceListeners.add(&second);
    for (int i = 0; i < 8 && player.statsFrames < 2; ++i)
        step(1);
    ASSERT_EQ(player.statsFrames, 2);
    EXPECT_EQ(first.ticks, 2);
    player.serviceListeners.remove(&first);
    for (int i = 0; i < 8 && player.statsFrames < 3; ++i)
        step(1);
    EXPECT_EQ(first.ticks, 2);
    EXPECT_EQ(second.ticks, 3);
    player.serviceListeners.remove(&second);
}

TEST_F(CorePlayerContentTest, LoadingIntoAClipClearsItAndALoadedMovieTakesItsPlace)
{
    TestFileManager files;
    files.writeAppFile("loaded.swf", [] {
        const std::vector<uint8_t> bytes = build(kLoadedMovie);
        return std::string(bytes.begin(), bytes.end());
    }());
    net::PlayerNetworkServices streams(player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
        return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
    });
    player.network = &streams;
    load(kClipTargetMovie);
    display::SObject* root = player.levels->displayObject();
    LoadTarget hero;
    hero.kind = LoadTarget::clipPathTarget;
    hero.path = "hero";
    auto loadInto = [&](const std::string& url, const LoadTarget& target) {
        return player.loadUrl(url, target, {}, 0, {}, nullptr, nullptr, false, {}, nullptr);
    };

    // An empty URL into a clip of version-6 content or later only clears it.
    EXPECT_EQ(loadInto("", hero), nullptr);
    display::SObject* cleared = root->firstChild;
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared->name, "hero");
    EXPECT_EQ(cleared->kind, display::SCharacter::RuntimePlaceholder);
    step(2);
    EXPECT_EQ(childrenOf(cleared), 0);

    LoadTarget missing = hero;
    missing.path = "villain";
    EXPECT_EQ(loadInto("file://" + files.root + "/app/loaded.swf", missing), nullptr);

    URLStream* stream = loadInto("file://" + files.root + "/app/loaded.swf", hero);
    ASSERT_NE(stream, nullptr);
    // The stream ends with its last chunk; the movie stays with its object.
    ASSERT_TRUE(platform::host::testing::runMainLoopUntil([&] { return streams.openStreamCount() == 0; }));
    display::ScriptPlayer* loaded = stream->consumer();
    ASSERT_NE(loaded, nullptr);
    step(4);
    display::SObject* placed = root->firstChild;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed, loaded->displayObject());
    EXPECT_EQ(placed->name, "hero");
    EXPECT_EQ(childrenOf(placed), 2);
    EXPECT_EQ(placed->nextSibling, nullptr);
    player.network = nullptr;
}

} // namespace
} // namespace player
