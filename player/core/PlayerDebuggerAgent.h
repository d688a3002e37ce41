#pragma once

#include <atomic>
#include <cstdint>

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

private:
    ~PlayerDebuggerAgent() = default;

    CorePlayer* root_;
    std::atomic<int32_t> references_{1};
};

} // namespace player
