#pragma once

#include "player/core/CTGlobals.h"

#include <string>

namespace gc {
class GC;
}

namespace player {

class CTFileManager;
class CorePlayer;

// The process's one host context: the process globals and the platform player the stage view
// asks for. Made on first use, it lives until the process ends (or a test ends it).
class PlayerHostContext
{
public:
    // What the platform hands over when the context is made.
    struct Setup
    {
        CTGlobals::PlatformPlayerFactory playerFactory = nullptr;
        // The application runtime's collector; null lets createPlayer make one.
        gc::GC* runtimeCollector = nullptr;
        CTFileManager* configFiles = nullptr;
        std::string cacheBaseFolder;
        bool debuggerMode = false;
        bool touchInputSupported = false;
    };

    // The host context, made with setup on the first call; later calls ignore setup.
    static PlayerHostContext* instance(const Setup& setup);
    static PlayerHostContext* existingInstance();
    // Process end: destroys the player, tears the globals down and, when the process owns the
    // heap, destroys it. Answers the bytes the heap still held.
    static size_t destroyInstance();

    // A new platform player over the collector (one is made when none is given), or null when
    // the heap refuses entry or aborts meanwhile.
    static CorePlayer* createPlayer(CTGlobals* globals, gc::GC* collector, CorePlayer* parent);

    virtual ~PlayerHostContext();
    virtual CorePlayer* player() { return player_; }
    virtual CTGlobals* globals() { return &globals_; }
    virtual void stopPlayer();

    PlayerHostContext(const PlayerHostContext&) = delete;
    PlayerHostContext& operator=(const PlayerHostContext&) = delete;

private:
    explicit PlayerHostContext(const Setup& setup);

    CTGlobals globals_;
    CorePlayer* player_ = nullptr;
};

} // namespace player
