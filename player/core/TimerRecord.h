#pragma once

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {

class CorePlayer;

// One timer of a player, whatever made it. Registered by number with the player's IntervalMgr,
// which fires it, and deletes it once it is dead.
class TimerRecord
{
public:
    // No timer runs faster than 60 per second while frame clamping is on.
    static constexpr double kSlotMs = 16.666666666666668;
    static constexpr int kPatternSlots = 32;

    TimerRecord(bool repeat, CorePlayer* player, display::ScriptPlayer* movie, double interval);
    virtual ~TimerRecord() = default;
    TimerRecord(const TimerRecord&) = delete;
    TimerRecord& operator=(const TimerRecord&) = delete;

    virtual void fire() = 0;
    // Marks the record dead when what it calls is gone.
    virtual void checkTarget() {}
    virtual void resumeDeferred() {}
    virtual void movieUnloaded() {}

    double effectiveInterval() const;
    double nextFireTime() const;
    // Sets the anchor for the next firing at the player's clock time `nowMs`: at creation from
    // `dueMs` = `nowMs`, and just before each firing from the due time the manager read.
    void schedule(double nowMs, double dueMs);

    bool dead() const { return dead_; }
    // The manager deletes the record at its next sweep.
    void kill();

    display::ScriptPlayer* movie() const;

    double interval;
    CorePlayer* player;
    uint64_t hiddenMovie;
    double anchorTime = 0;
    bool repeat;
    int32_t createdTick = 0;
    uint8_t framePattern[kPatternSlots];
    double slotTime = 0;
    bool phaseLocked = false;
    bool started = false;
    // The id the manager gave, 0 before.
    double id = 0;
    // Creation order, which is also firing order for equal deadlines.
    TimerRecord* nextInOrder = nullptr;

private:
    void buildFramePattern();

    bool dead_ = false;
};

} // namespace player
