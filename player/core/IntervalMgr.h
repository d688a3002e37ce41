#pragma once

#include "player/HashTable.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {

class CorePlayer;
class TimerRecord;

// The timers of one player: ids, a fast pass between frames for timers quicker than the frame
// rate and a full pass in the frame work, both in creation order.
class IntervalMgr
{
public:
    enum class PassMode { full, fast };

    explicit IntervalMgr(CorePlayer* player);
    ~IntervalMgr();
    IntervalMgr(const IntervalMgr&) = delete;
    IntervalMgr& operator=(const IntervalMgr&) = delete;

    // Takes the record; false (id 0) when the next id is already taken.
    bool addTimer(TimerRecord* record, double& id);
    void processFast();
    void processAll();
    void killMovieTimers(display::ScriptPlayer* movie);
    void clearAll();
    // Marks a live record dead; false when the id names none.
    bool clearTimer(double id);
    // A record was killed: the next full pass sweeps.
    void recordDied() { sweepDue_ = true; }
    TimerRecord* find(double id) const;

    int32_t fastCount() const { return fastCount_; }
    int32_t tickCount() const { return tickCount_; }
    int32_t timerCount() const { return ids_.entryCount(); }

private:
    class IdTable final : public HashTable
    {
    public:
        IdTable() : HashTable(127) {}

    protected:
        uint64_t hashKey(const void* key) const override { return reinterpret_cast<uintptr_t>(key); }
        bool keysEqual(const void* a, const void* b) const override { return a == b; }
    };

    bool isFast(const TimerRecord* record) const;
    void tick(TimerRecord* record, PassMode mode);
    void sweepDead();
    void finishPass();

    IdTable ids_;
    CorePlayer* player_;
    double nextId_ = 1.0;
    int32_t fastCount_ = 0;
    double cachedFramePeriod_ = 0;
    int32_t tickCount_ = 0;
    bool dispatching_ = false;
    bool busy_ = false;
    bool sweepDue_ = false;
    TimerRecord* first_ = nullptr;
    TimerRecord* last_ = nullptr;
};

} // namespace player
