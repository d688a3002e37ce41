#pragma once

#include "player/core/DebuggerSession.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace player {

class CorePlayer;

// The debugger agent of a player tree: made by the root player and shared, counted, by the
// workers it creates.
class PlayerDebuggerAgent
{
public:
    explicit PlayerDebuggerAgent(CorePlayer* root) : root_(root) {}
    PlayerDebuggerAgent(const PlayerDebuggerAgent&) = delete;
    PlayerDebuggerAgent& operator=(const PlayerDebuggerAgent&) = delete;

    void retain() { references_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the agent with its last reference.
    void release()
    {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t referenceCount() const { return references_.load(std::memory_order_relaxed); }
    CorePlayer* root() const { return root_; }

    // The root's debugger session makes its workers' sessions. Workers ask on their own threads,
    // so the root offers its session here while it lasts and withdraws it before it ends.
    void offerWorkerSessions(DebuggerSession* rootSession)
    {
        std::lock_guard<std::mutex> hold(sessionLock_);
        rootSession_ = rootSession;
    }
    // Made while the root's session cannot end; none once it has ended.
    DebuggerSession* workerSession(CorePlayer& worker)
    {
        std::lock_guard<std::mutex> hold(sessionLock_);
        return rootSession_ ? rootSession_->workerSession(worker) : nullptr;
    }

private:
    ~PlayerDebuggerAgent() = default;

    CorePlayer* root_;
    std::atomic<int32_t> references_{1};
    std::mutex sessionLock_;
    DebuggerSession* rootSession_ = nullptr;
};

} // namespace player
