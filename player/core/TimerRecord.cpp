#include "player/core/TimerRecord.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASync.h"

#include <algorithm>
#include <cmath>

namespace player {

TimerRecord::TimerRecord(bool repeat, CorePlayer* player, display::ScriptPlayer* movie, double interval)
    : interval(interval),
      player(player),
      hiddenMovie(reinterpret_cast<uint64_t>(movie) ^ NetworkASync::kHiddenPointerMask),
      repeat(repeat)
{
    buildFramePattern();
    const double now = player->clockMs();
    schedule(now, now);
}

display::ScriptPlayer* TimerRecord::movie() const
{
    return reinterpret_cast<display::ScriptPlayer*>(hiddenMovie ^ NetworkASync::kHiddenPointerMask);
}

double TimerRecord::effectiveInterval() const
{
    return player->frameClamping ? std::max(interval, kSlotMs) : interval;
}

void TimerRecord::buildFramePattern()
{
    double effective = effectiveInterval();
    double remaining = effective;
    for (int slot = 0; slot < kPatternSlots; ++slot) {
        remaining -= kSlotMs;
        framePattern[slot] = remaining <= 0;
        if (remaining <= 0)
            remaining += effective;
    }
}

double TimerRecord::nextFireTime() const
{
    if (!player->frameClamping)
        return anchorTime + interval;
    double effective = effectiveInterval();
    return player->framePeriodMs > effective ? slotTime : anchorTime + effective;
}

void TimerRecord::kill()
{
    if (dead_)
        return;
    dead_ = true;
    player->intervals.recordDied();
}

void TimerRecord::schedule(double now, double due)
{
    double effective = effectiveInterval();
    anchorTime = due;
    // After a clock jump the timer keeps its phase instead of firing to catch up.
    if (started && (now > due + 2 * effective || now < due - 2 * effective)) {
        double offset = std::fmod(due - now, effective);
        if (offset < 0)
            offset += effective;
        anchorTime = now + offset;
    }
    if (effective < player->framePeriodMs) {
        int64_t anchorSlot = int64_t((anchorTime + 1) * 0.06);
        int64_t frameSlot = int64_t(player->frameTargetTime * 0.06);
        int k = 0;
        while (k < kPatternSlots && !framePattern[(anchorSlot + 1 + k) % kPatternSlots])
            ++k;
        int64_t slot = anchorSlot + 1 + k;
        phaseLocked = slot == frameSlot;
        slotTime = phaseLocked ? player->frameTargetTime : double(slot) * kSlotMs;
    }
    started = true;
}

} // namespace player
