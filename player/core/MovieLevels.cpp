#include "display/ScriptPlayer.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/URLRequest.h"

namespace player {

namespace {

// A movie whose content runs on the VM and that a script loader made: the loader owns it, so the
// player unloads it and never deletes it.
bool isVmMovie(const display::ScriptPlayer* movie)
{
    return movie->isQS3() && movie->loaderInfo();
}

bool hasContent(const display::ScriptPlayer* movie)
{
    return movie->bytesReceived() > 0;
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
    return movie;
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
    stopPlayback();
    asyncManager_.abandonUnfinishedClients(this);
    releaseLevels();
    movieStarted = false;
    resetting = wasResetting;
}

bool CorePlayer::quitIfFatal()
{
    if (inFatalShutdown)
        return false;
    if (fatalError && !quitIssued) {
        quitIssued = true;
        hostCommand("ZQCommand:quit", "");
        resetPlayer(true);
    }
    return fatalError;
}

void CorePlayer::stopPlayback()
{
    if (!swfStartReported)
        return;
    fullRedrawPending = false;
    if (frameTimerRunning > 0) {
        stopPlatformFrameTimer();
        --frameTimerRunning;
    }
    swfStartReported = false;
    for (display::ScriptPlayer* movie = levels; movie; movie = movie->nextLevel)
        movie->stopStreamSound();
}

void CorePlayer::deleteMovieChains()
{
    for (display::ScriptPlayer** chain : {&levels, &loaderMovies}) {
        while (display::ScriptPlayer* movie = *chain) {
            *chain = movie->nextLevel;
            delete movie;
        }
    }
    versionMovie = nullptr;
}

} // namespace player
