#pragma once

#include "fonts/core/EngineError.h"
#include "text/natives/TextEngineLock.h"

#include <cstdint>
#include <mutex>

namespace text {

class TextEngineContext;

// The text engine's part of the platform globals until the player shell holds them: the one
// context of the process and the lock that serialises engine use, both living between the start
// and the stop of the shared services.
class TextEngineGlobals
{
public:
    ~TextEngineGlobals();
    // The process's one set, never destroyed: players on any thread use it until the process ends.
    static TextEngineGlobals& shared();

    // The context, built on first use; null with the error in the cell when it could not be built
    // (the next call tries again).
    TextEngineContext* context(fonts::EngineError* error);
    TextEngineLock& lock() { return lock_; }
    // The shared services' stop: the context goes; a later call builds a new one.
    void stop();

private:
    // Whether the context is still in live memory: it was made on the heap that is current now.
    bool contextLives() const;

    TextEngineLock lock_;
    // Players on worker threads ask for the context too; building and replacing it happen under this.
    std::mutex contextLock_;
    TextEngineContext* context_ = nullptr;
    // The heap the context lives on: it goes with that heap.
    uint64_t heapSerial_ = 0;
};

} // namespace text
