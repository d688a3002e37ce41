#pragma once

#include "player/PlatformCriticalSection.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {

class CorePlayer;
class NetworkASync;

// The process registry of asynchronous message targets. Any thread registers targets and looks
// them up; only the main thread unlinks them (sweep), so a walk without the lock is safe there.
class ASyncManager
{
public:
    static constexpr int32_t kShutdownLimitMs = 60000;
    static constexpr int32_t kShutdownPollMs = 20;

    ASyncManager() = default;
    ~ASyncManager();
    ASyncManager(const ASyncManager&) = delete;
    ASyncManager& operator=(const ASyncManager&) = delete;

    // Takes the next id and links the target at the head of the list.
    void registerTarget(NetworkASync* target);

    // The open target with that id, or null.
    NetworkASync* findTarget(int64_t id);
    // The target with that id only when it is closed.
    NetworkASync* findClosedTarget(int64_t id);

    // Deletes the deletable targets, keeping those of another player when a player is given,
    // and cancels the owners of targets whose player is going away.
    void sweep(CorePlayer* player);
    void closeAll();
    void shutdownPlayerTargets(CorePlayer* player);
    // Abandons the clients that report to the movie and, with includeUnowned, cancels the
    // auxiliary work of the targets made on the movie's behalf.
    void cancelMovieTargets(display::ScriptPlayer* movie, bool includeUnowned);
    void abandonUnfinishedClients(CorePlayer* player);

    PlatformCriticalSection& lock() { return lock_; }
    NetworkASync* head() const { return head_; }
    int32_t lastId() const { return lastId_; }

private:
    NetworkASync* findAny(int64_t id);

    NetworkASync* head_ = nullptr;
    PlatformCriticalSection lock_;
    int32_t lastId_ = 0;
};

// Walks the targets of one player (all targets for null), holding the manager lock throughout.
class ASyncTargetIterator
{
public:
    ASyncTargetIterator(ASyncManager& manager, CorePlayer* player);
    ~ASyncTargetIterator();
    ASyncTargetIterator(const ASyncTargetIterator&) = delete;
    ASyncTargetIterator& operator=(const ASyncTargetIterator&) = delete;

    NetworkASync* next();

private:
    ASyncManager& manager_;
    CorePlayer* player_;
    NetworkASync* cursor_;
};

} // namespace player
