#include "display/ClipActions.h"
#include "display/DebugFileStream.h"
#include "display/DisplayList.h"
#include "display/LayerFilters.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GCHeap.h"
#include "legacy/ScriptObject.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/FrameContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"

#include <memory>
#include <utility>

namespace player {

namespace {

// A movie whose content runs on the VM and that a script loader made: the loader owns it, so the
// player unloads it and never deletes it.
bool isVmMovie(const display::ScriptPlayer* movie)
{
    return movie->isQS3() && movie->loaderInfo();
}

// Numbers of the display properties the reset puts back (LegacyStage::setNumericProperty).
constexpr int kXScaleProperty = 2;
constexpr int kYScaleProperty = 3;
constexpr int kRotationProperty = 10;

bool hasContent(const display::ScriptPlayer* movie)
{
    return movie->bytesReceived() > 0;
}

// The clip's own timeline; null for objects that only share their parent's.
display::ScriptThread* ownTimelineOf(display::SObject* clip)
{
    return clip && clip->timeline && clip->timeline->displayObject() == clip ? clip->timeline : nullptr;
}

} // namespace

void CorePlayer::insertLevel(display::ScriptPlayer* movie)
{
    movie->nextLevel = levels->nextLevel;
    levels->nextLevel = movie;
}

display::ScriptPlayer* CorePlayer::newLevelMovie(display::DisplayList* list, int32_t level)
{
    auto* movie = new display::ScriptPlayer(movieServices());
    movie->setLayer(level);
    movie->setDisplayList(list);
    return movie;
}

display::ScriptPlayer* CorePlayer::movieForLevel(display::DisplayList* list, int32_t level, bool keepContent, bool force)
{
    if (level >= kFirstReservedLevel && !force)
        return nullptr;
    if (level == 0 && levels && hasContent(levels) && !keepContent && !resetting)
        resetPlayer(false);
    // The level-0 movie heads the chain whatever level is loaded first.
    if (!levels)
        levels = newLevelMovie(list, 0);
    display::ScriptPlayer* movie = levels;
    while (movie && movie->layer() != level)
        movie = movie->nextLevel;
    if (movie) {
        bool emptyLevelZero = level == 0 && !hasContent(movie);
        if (!keepContent && !emptyLevelZero)
            movie->clear();
    } else {
        movie = newLevelMovie(list, level);
        insertLevel(movie);
    }
    if (!versionMovie)
        versionMovie = levels;
    setVersionVariable(movie);
    return movie;
}

void CorePlayer::setVersionVariable(display::ScriptPlayer* movie)
{
    if (!movie || !movie->displayObject() || movie->isQS3())
        return;
    LegacyRuntime& legacy = movieContent().legacyRuntime();
    if (legacy::ScriptObject* root = legacy.clipObject(movie->displayObject()))
        root->setMemberByName("$version", legacy.string(kRuntimeVersionText));
}

void CorePlayer::flushSharedObjects()
{
    if (!qvmCore_ || !systemServices)
        return;
    if (gc::GCHeap* heap = gc::GCHeap::instance(); heap && heap->status() == gc::HeapStatus::abort)
        return;
    systemServices->flushSharedObjects();
}

display::ScriptPlayer* CorePlayer::newMovieForUrl(const std::string& url)
{
    auto* movie = new display::ScriptPlayer(movieServices());
    movie->setUrls(url, url);
    return movie;
}

display::ScriptPlayer* CorePlayer::newLoaderMovie(int32_t level)
{
    auto* movie = new display::ScriptPlayer(movieServices());
    movie->loaderMovie = true;
    movie->setLayer(level);
    movie->setDisplayList(levels ? levels->displayList() : nullptr);
    movie->nextLevel = loaderMovies;
    loaderMovies = movie;
    return movie;
}

display::ScriptPlayer* CorePlayer::newDebugFileStream(int32_t level)
{
    display::ScriptPlayer* movie = levels;
    while (movie && movie->layer() != level)
        movie = movie->nextLevel;
    return movie ? new display::DebugFileStream(movieServices(), movie) : nullptr;
}

display::ScriptPlayer* CorePlayer::newLoaderContentMovie(int32_t level)
{
    display::ScriptPlayer* movie = newLoaderMovie(level);
    movie->setLoadFlags(movie->loadFlags() | display::ScriptPlayer::ShownLikeRoot);
    return movie;
}

display::ScriptPlayer* CorePlayer::loadLibraryMovie(const std::string& url, const std::vector<uint8_t>& bytes)
{
    display::DisplayTree& tree = movieContent().tree();
    libraryLists_.push_back(std::make_unique<display::DisplayList>(&tree));
    display::ScriptPlayer* movie = newMovieForUrl(url);
    libraryMovies_.push_back(movie);
    movie->setDisplayList(libraryLists_.back().get());
    movie->setExtensionLibrary(true);
    const int32_t length = int32_t(bytes.size());
    movie->setBytesTotal(length);
    movie->pushData(bytes.data(), length, true);
    movie->streamComplete();
    const bool loaded = movie->headerRead() && !movie->refused() && !fatalError;
    if (display::SObject* root = movie->displayObject()) {
        tree.removeObject(root, false);
        // A root without a script object has no other owner.
        if (!root->scriptObject())
            tree.destroyTree(root);
        movie->setRootObject(nullptr);
    }
    return loaded ? movie : nullptr;
}

display::ScriptPlayer* CorePlayer::movieForClipTarget(display::ScriptThread* clip)
{
    display::PlayerServices* services = movieServices();
    display::SObject* old = clip ? clip->displayObject() : nullptr;
    if (!services || !old || !old->parent)
        return nullptr;
    // A clip still playing its unload stands below the depths: what stands at its depth now
    // receives the load.
    if (old->depth < 0) {
        display::SObject* placed = old->nextSibling;
        while (placed && placed->depth != clip->layer())
            placed = placed->nextSibling;
        clip = ownTimelineOf(placed);
        if (!clip)
            return nullptr;
        old = placed;
    }
    display::SObject* parent = old->parent;
    const int32_t depth = old->depth;
    // A level's root clip is its level: the level's own movie receives the load.
    if (parent == services->displayRoot(old->displayList()))
        return movieForLevel(old->displayList(), depth, false, false);
    display::PlacementRecord record = display::ScriptThread::copyPlacement(*clip, depth);
    record.flags = (record.flags & ~(display::PlacementRecord::ScriptCreated | display::PlacementRecord::HasClipActions)) |
                   display::PlacementRecord::HasRatio;
    if (old->hasName) {
        record.flags |= display::PlacementRecord::HasName;
        record.name = old->name;
    }
    std::unique_ptr<display::LayerFilters> filters;
    if (old->swfVersion() >= 9) {
        record.flags |= display::PlacementRecord::HasBlendMode;
        record.blendMode = old->aux().blendMode;
        if (const display::RenderRoot* layer = old->layer()) {
            record.flags |= display::PlacementRecord::HasCacheAsBitmap;
            record.cacheAsBitmap = (layer->options.flags & display::RenderRoot::CacheAsBitmap) ? 1 : 0;
            if (layer->filters)
                filters = layer->filters->copy();
        }
    }
    // The clip's actions lie in the movie that placed it, which stays.
    const display::ClipActions* actions = clip->clipActionsIfAny();
    display::ScriptPlayer* actionsMovie = actions ? actions->movie() : nullptr;

    auto movie = std::make_unique<display::ScriptPlayer>(services);
    display::SCharacter* character = movie->defineCharacter(display::SCharacter::loadedMovieId, display::SCharacter::RuntimePlaceholder);
    if (!character)
        return nullptr;
    character->flags |= display::SCharacter::privateRecord;
    if (old->character) {
        character->bounds = old->character->bounds;
        character->edgeBounds = old->character->edgeBounds;
    }
    record.character = character;
    // The clip and its timeline may be gone from here on.
    services->removeObjectAtDepth(parent, depth, nullptr);
    display::SObject* placed = services->placeObject(parent, record);
    if (!placed)
        return nullptr;
    movie->setLayer(depth);
    movie->setDisplayList(placed->displayList());
    services->bindTimeline(placed, movie.get(), false);
    // The cache flag's placement gave the object its layer.
    if (display::RenderRoot* layer = filters ? placed->layer() : nullptr) {
        layer->options.flags |= display::RenderRoot::Filters;
        layer->filters = std::move(filters);
        layer->filtersChanged = true;
    }
    if (record.clipActionsData && record.clipActionsLength > 0) {
        display::ClipActions& copied = movie->clipActions();
        copied.setMovie(actionsMovie);
        copied.parse(record.clipActionsData, record.clipActionsPosition, record.clipActionsLength, record.clipActionsFileOffset,
                     record.clipActionVersion, nullptr);
    }
    // The object owns its movie: whatever removes the object, from a timeline, script or a reset,
    // ends the movie with it.
    display::ScriptPlayer* made = movie.get();
    placed->ownTimeline = std::move(movie);
    return made;
}

void CorePlayer::clearClipForLoad(display::SObject* clip)
{
    display::PlayerServices* services = movieServices();
    if (!services || !clip || !clip->parent)
        return;
    if (clip->parent == services->displayRoot(clip->displayList()))
        unloadLevel(clip->depth);
    else if (display::ScriptThread* timeline = ownTimelineOf(clip))
        movieForClipTarget(timeline);
}

legacy::ScriptObject* CorePlayer::findClipByPath(const std::string& path, SecurityContext* context)
{
    // Paths start at the level-0 root: the legacy runtime keeps no contexts of the player's. Script
    // of the second generation names no clips by path.
    (void)context;
    if (!levels || levels->isQS3())
        return nullptr;
    LegacyRuntime& legacy = movieContent().legacyRuntime();
    display::SObject* clip = legacy.findTimelineByPath(nullptr, path.c_str(), nullptr);
    return clip ? legacy.clipObject(clip) : nullptr;
}

display::ScriptThread* CorePlayer::findClipTimelineByPath(const std::string& path, SecurityContext* context)
{
    legacy::ScriptObject* clip = findClipByPath(path, context);
    return ownTimelineOf(clip ? static_cast<display::SObject*>(clip->displayObject()) : nullptr);
}

void CorePlayer::unloadLevel(int32_t level)
{
    if (level == 0) {
        resetPlayer(false);
        return;
    }
    if (!levels)
        return;
    for (display::ScriptPlayer* previous = levels; display::ScriptPlayer* movie = previous->nextLevel; previous = movie) {
        if (movie->layer() == level) {
            previous->nextLevel = movie->nextLevel;
            delete movie;
            return;
        }
    }
}

void CorePlayer::releaseLevels()
{
    while (display::ScriptPlayer* levelZero = levels) {
        if (display::ScriptPlayer* next = levelZero->nextLevel) {
            levelZero->nextLevel = next->nextLevel;
            next->nextLevel = nullptr;
            if (isVmMovie(next))
                next->clear();
            delete next;
            continue;
        }
        bool vmMovie = isVmMovie(levelZero);
        levelZero->clear();
        if (vmMovie) {
            // The script loader owns the old movie; the player gets a fresh, empty level 0.
            display::DisplayList* list = levelZero->displayList();
            levels = nullptr;
            if (!destroying && !fatalError)
                levels = newLevelMovie(list, 0);
            versionMovie = levels;
        }
        break;
    }
    while (display::ScriptPlayer* movie = loaderMovies) {
        loaderMovies = movie->nextLevel;
        movie->nextLevel = nullptr;
        if (isVmMovie(movie))
            movie->clear();
        else
            delete movie;
    }
}

void CorePlayer::resetPlayer(bool dropContexts)
{
    (void)dropContexts;
    bool wasResetting = resetting;
    resetting = true;
    intervals.clearAll();
    flushSharedObjects();
    stopPlayback();
    asyncManager_.abandonUnfinishedClients(this);
    const bool keepsStage = !destroying && !fatalError;
    if (keepsStage && levels && levels->displayObject() && movieContent_) {
        display::SObject* root = levels->displayObject();
        movieContent_->setNumericProperty(root, kRotationProperty, 0);
        movieContent_->setNumericProperty(root, kXScaleProperty, 100);
        movieContent_->setNumericProperty(root, kYScaleProperty, 100);
    }
    display::DisplayList* main = frameContent && !frameContent->displayLists().empty() ? frameContent->displayLists().front() : nullptr;
    if (main) {
        main->hitCacheValid = false;
        main->hitCacheObject = nullptr;
        main->clearFocusRect();
    }
    releaseLevels();
    movieStarted = false;
    if (keepsStage) {
        if (main)
            recalcStageLayout(main, 2);
        setVersionVariable(levels);
    }
    resetting = wasResetting;
}

bool CorePlayer::quitIfFatal()
{
    if (inFatalShutdown)
        return false;
    // Never from inside running script: the reset would pull its frames away.
    if (qvmCore_ && !qvmCore_->noScriptRunning())
        return fatalError;
    if (fatalError && !quitIssued) {
        quitIssued = true;
        hostCommand("ZQCommand:quit", "");
        resetPlayer(true);
    }
    return fatalError;
}

void CorePlayer::stopPlayback()
{
    if (swfStartReported) {
        if (fullRedrawPending) {
            releaseRenderCaches();
            fullRedrawPending = false;
        }
        if (frameTimerRunning > 0) {
            stopPlatformFrameTimer();
            --frameTimerRunning;
        }
        swfStartReported = false;
        for (display::ScriptPlayer* movie = levels; movie; movie = movie->nextLevel)
            movie->stopStreamSound();
    }
    // The next movie's statistics start from nothing.
    statsStartTime = statsAfterScript = statsFrames = statsSkips = 0;
    statsMaxHeap = 0;
    statsLastHeapSample = statsLastReport = statsRenderTime = statsScriptTime = 0;
}

void CorePlayer::retireSoundMovie(display::ScriptPlayer* movie)
{
    for (display::ScriptPlayer** link = &loaderMovies; *link; link = &(*link)->nextLevel) {
        if (*link == movie) {
            *link = movie->nextLevel;
            movie->nextLevel = nullptr;
            movie->clear();
            retiredSoundMovies.push_back(movie);
            return;
        }
    }
}

void CorePlayer::deleteRetiredSoundMovies()
{
    for (display::ScriptPlayer* movie : std::exchange(retiredSoundMovies, {}))
        delete movie;
}

void CorePlayer::deleteMovieChains()
{
    deleteRetiredSoundMovies();
    for (display::ScriptPlayer** chain : {&levels, &loaderMovies}) {
        while (display::ScriptPlayer* movie = *chain) {
            *chain = movie->nextLevel;
            delete movie;
        }
    }
    for (display::ScriptPlayer* movie : libraryMovies_)
        delete movie;
    libraryMovies_.clear();
    libraryLists_.clear();
    versionMovie = nullptr;
}

} // namespace player
