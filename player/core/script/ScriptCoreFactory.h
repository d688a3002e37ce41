#pragma once

namespace player {

class CorePlayer;
class PlayerQvmCore;

// Makes a player's script core when a movie first needs one. The player core cannot build the
// script API natives it needs (they sit above it), so the application installs this in the
// player. The factory outlives the cores it makes, or takes them back from the player first.
class ScriptCoreFactory {
public:
    virtual ~ScriptCoreFactory() = default;

    // Null when the player is to run without script.
    virtual PlayerQvmCore* makeScriptCore(CorePlayer& player) = 0;
    // The player is about to delete a core this factory made.
    virtual void releaseScriptCore(PlayerQvmCore*) {}
};

} // namespace player
