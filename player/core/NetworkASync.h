#pragma once

#include <atomic>
#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {

class ASyncAuxiliary;
class ASyncManager;
class ASyncOwner;
class CorePlayer;
class NetworkASyncMessageImpl;

// Base of every object that receives messages from other threads. Registered under a fresh id
// from construction on; only ASyncManager::sweep unlinks and deletes it.
class NetworkASync
{
public:
    static constexpr uint64_t kHiddenPointerMask = 0x8000000000000000ull;

    // A target without a player uses the process manager; one with a player, the player's.
    NetworkASync(ASyncManager& manager, CorePlayer* player);
    virtual ~NetworkASync() = default;
    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    virtual bool isDeletable() const { return idle && closed; }
    virtual void onClose() {}
    virtual ASyncOwner* owner() { return nullptr; }
    virtual ASyncAuxiliary* auxiliary() { return nullptr; }
    virtual void beginShutdown() {}
    virtual void waitForShutdown(int32_t /*remainingMs*/, int32_t /*limitMs*/) {}
    // The target itself when it is a platform stream socket, else null.
    virtual NetworkASync* asStreamSocket() { return nullptr; }

    // Callers close a target once.
    void close();
    // Deletes the message when the target is closed; otherwise queues it on the given player, or
    // on the target's own player when none is given.
    void postMessage(NetworkASyncMessageImpl* message, CorePlayer* toPlayer = nullptr);
    // Posts only while the target with that id is registered and open; for callbacks that may
    // arrive after their context was disposed.
    void postMessageIfRegistered(NetworkASyncMessageImpl* message, int64_t targetId);

    // Kept out of the collector's view: the movie is stored with its top bit flipped.
    display::ScriptPlayer* movie() const;
    void setMovie(display::ScriptPlayer* movie);

    ASyncManager& manager() const { return manager_; }

    // Read and written by the target's worker threads and the player's thread alike; shutdown
    // clears the player while a busy target's thread may still be posting.
    std::atomic<bool> idle {true};
    std::atomic<bool> closed {false};
    int64_t id = 0;
    NetworkASync* next = nullptr;
    std::atomic<CorePlayer*> player;
    const bool hasPlayer;
    uint64_t hiddenMovie = kHiddenPointerMask;

private:
    ASyncManager& manager_;
};

} // namespace player
