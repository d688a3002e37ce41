#pragma once

#include <cstdint>
#include <vector>

namespace display {
class ScriptPlayer;
}
namespace player {
struct ScriptPlayerHandle;
}

namespace diag {

// The player's two current-movie references (the movie of the running code and the movie that
// called it) and what the action form of the scope searches.
class MovieScopeHost {
public:
    virtual ~MovieScopeHost() = default;
    virtual display::ScriptPlayer* currentMovie() = 0;
    virtual void setCurrentMovie(display::ScriptPlayer* movie) = 0;
    virtual display::ScriptPlayer* callingMovie() = 0;
    virtual void setCallingMovie(display::ScriptPlayer* movie) = 0;
    virtual display::ScriptPlayer* rootMovie() = 0;
    virtual void setCurrentActionPosition(std::int32_t position) = 0;
    virtual bool legacyGlobalBuilt() = 0;
    // The player's movies in list order.
    virtual std::vector<display::ScriptPlayer*> movies() = 0;
    virtual bool codeBelongsTo(display::ScriptPlayer* movie, const std::uint8_t* codePosition) = 0;
};

// A first-generation action about to run: its movie and where its code lies.
struct ScopedAction {
    display::ScriptPlayer* movie = nullptr;
    const std::uint8_t* codePosition = nullptr;
    // Code that no movie owns (made at run time).
    bool notOwnedByMovie = false;
};

// Makes a movie the current one for the life of the scope. The previous references are kept
// through counted handles: a movie that goes away meanwhile is not restored (the root movie
// stands in for the running one).
class PlayerMovieScope {
public:
    PlayerMovieScope(MovieScopeHost& host, display::ScriptPlayer* movie);
    // The calling movie is the one whose code holds the action.
    PlayerMovieScope(MovieScopeHost& host, const ScopedAction& action);
    ~PlayerMovieScope();
    PlayerMovieScope(const PlayerMovieScope&) = delete;
    PlayerMovieScope& operator=(const PlayerMovieScope&) = delete;

private:
    void remember();
    display::ScriptPlayer* movieHoldingCode(const ScopedAction& action);

    MovieScopeHost& host_;
    player::ScriptPlayerHandle* savedCurrent_ = nullptr;
    player::ScriptPlayerHandle* savedCalling_ = nullptr;
};

}  // namespace diag
