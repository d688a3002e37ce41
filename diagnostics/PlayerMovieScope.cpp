#include "diagnostics/PlayerMovieScope.h"

#include "display/ScriptPlayer.h"
#include "player/ScriptPlayerHandle.h"

namespace diag {

namespace {

player::ScriptPlayerHandle* retainHandle(display::ScriptPlayer* movie)
{
    if (!movie)
        return nullptr;
    player::ScriptPlayerHandle* handle = movie->handle();
    ++handle->referenceCount;
    return handle;
}

display::ScriptPlayer* releaseRetained(player::ScriptPlayerHandle* handle)
{
    if (!handle)
        return nullptr;
    display::ScriptPlayer* movie = handle->movie;
    display::ScriptPlayer::releaseHandle(handle);
    return movie;
}

}  // namespace

PlayerMovieScope::PlayerMovieScope(MovieScopeHost& host, display::ScriptPlayer* movie) : host_(host)
{
    remember();
    host_.setCurrentMovie(movie);
    host_.setCallingMovie(movie);
}

PlayerMovieScope::PlayerMovieScope(MovieScopeHost& host, const ScopedAction& action) : host_(host)
{
    remember();
    display::ScriptPlayer* caller = movieHoldingCode(action);
    host_.setCurrentMovie(action.movie);
    host_.setCallingMovie(caller);
}

PlayerMovieScope::~PlayerMovieScope()
{
    display::ScriptPlayer* current = releaseRetained(savedCurrent_);
    host_.setCurrentMovie(current ? current : host_.rootMovie());
    host_.setCallingMovie(releaseRetained(savedCalling_));
    host_.setCurrentActionPosition(-1);
}

void PlayerMovieScope::remember()
{
    savedCurrent_ = retainHandle(host_.currentMovie());
    savedCalling_ = retainHandle(host_.callingMovie());
}

display::ScriptPlayer* PlayerMovieScope::movieHoldingCode(const ScopedAction& action)
{
    if (host_.legacyGlobalBuilt() || action.notOwnedByMovie || !action.codePosition)
        return nullptr;
    for (display::ScriptPlayer* candidate : {host_.currentMovie(), action.movie}) {
        if (candidate && host_.codeBelongsTo(candidate, action.codePosition))
            return candidate;
    }
    for (display::ScriptPlayer* candidate : host_.movies()) {
        if (host_.codeBelongsTo(candidate, action.codePosition))
            return candidate;
    }
    return nullptr;
}

}  // namespace diag
