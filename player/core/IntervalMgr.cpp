#include "player/core/IntervalMgr.h"

#include "player/core/CorePlayer.h"
#include "player/core/TimerRecord.h"

#include <cmath>

namespace player {

namespace {

void* keyFor(double id)
{
    return reinterpret_cast<void*>(uintptr_t(int64_t(id)));
}

// The records lie apart in memory and a fire runs script in between: the next record is asked
// for while this one fires.
void prefetchRecord(const TimerRecord* record)
{
    if (!record)
        return;
    __builtin_prefetch(record);
    __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
}

} // namespace

IntervalMgr::IntervalMgr(CorePlayer* player) : player_(player) {}

IntervalMgr::~IntervalMgr()
{
    clearAll();
}

bool IntervalMgr::isFast(const TimerRecord* record) const
{
    return record->effectiveInterval() < player_->framePeriodMs;
}

bool IntervalMgr::addTimer(TimerRecord* record, double& id)
{
    record->createdTick = tickCount_;
    void* existing;
    if (ids_.lookup(keyFor(nextId_), &existing) || !ids_.insert(keyFor(nextId_), record)) {
        id = 0;
        return false;
    }
    if (last_)
        last_->nextInOrder = record;
    else
        first_ = record;
    last_ = record;
    id = record->id = nextId_;
    nextId_ += 1;
    if (isFast(record)) {
        ++fastCount_;
        if (cachedFramePeriod_ != player_->framePeriodMs)
            cachedFramePeriod_ = 0;
    }
    return true;
}

TimerRecord* IntervalMgr::find(double id) const
{
    void* record = nullptr;
    return ids_.lookup(keyFor(id), &record) ? static_cast<TimerRecord*>(record) : nullptr;
}

bool IntervalMgr::clearTimer(double id)
{
    TimerRecord* record = find(id);
    if (!record || record->dead())
        return false;
    record->kill();
    return true;
}

void IntervalMgr::tick(TimerRecord* record, PassMode mode)
{
    if (record->dead())
        return;
    if (mode == PassMode::fast && record->effectiveInterval() > player_->framePeriodMs)
        return;
    record->checkTarget();
    if (record->dead())
        return;
    const double now = player_->clockMs();
    const double due = record->nextFireTime();
    if (now < std::floor(due))
        return;
    // A timer made during this pass waits for the next one; older content let interval 0 through.
    if (record->createdTick == tickCount_ && !(player_->swfVersion() <= 12 && record->interval == 0))
        return;
    record->schedule(now, due);
    record->fire();
    if (!record->repeat)
        record->kill();
}

void IntervalMgr::processFast()
{
    if (busy_)
        return;
    busy_ = true;
    player_->timerDispatching = true;
    bool wasDispatching = dispatching_;
    dispatching_ = true;
    if (cachedFramePeriod_ != player_->framePeriodMs) {
        cachedFramePeriod_ = player_->framePeriodMs;
        fastCount_ = 0;
        for (TimerRecord* record = first_; record; record = record->nextInOrder)
            fastCount_ += !record->dead() && isFast(record);
    }
    if (fastCount_ > 0) {
        for (TimerRecord* record = first_; record; record = record->nextInOrder) {
            prefetchRecord(record->nextInOrder);
            tick(record, PassMode::fast);
        }
        ++tickCount_;
    }
    dispatching_ = wasDispatching;
    finishPass();
}

void IntervalMgr::processAll()
{
    if (busy_)
        return;
    busy_ = true;
    ++tickCount_;
    player_->timerDispatching = true;
    bool wasDispatching = dispatching_;
    dispatching_ = true;
    for (TimerRecord* record = first_; record; record = record->nextInOrder) {
        prefetchRecord(record->nextInOrder);
        tick(record, PassMode::full);
    }
    dispatching_ = wasDispatching;
    sweepDead();
    finishPass();
}

void IntervalMgr::finishPass()
{
    busy_ = false;
    player_->timerDispatching = false;
}

void IntervalMgr::killMovieTimers(display::ScriptPlayer* movie)
{
    for (TimerRecord* record = first_; record; record = record->nextInOrder) {
        if (record->movie() != movie)
            continue;
        record->movieUnloaded();
        record->kill();
    }
    if (!dispatching_)
        sweepDead();
}

void IntervalMgr::sweepDead()
{
    // Most passes kill nothing: the walk of every record is then saved.
    if (!sweepDue_)
        return;
    sweepDue_ = false;
    TimerRecord** link = &first_;
    TimerRecord* previous = nullptr;
    while (TimerRecord* record = *link) {
        if (!record->dead()) {
            previous = record;
            link = &record->nextInOrder;
            continue;
        }
        *link = record->nextInOrder;
        if (last_ == record)
            last_ = previous;
        ids_.remove(keyFor(record->id));
        if (isFast(record) && fastCount_ > 0) {
            --fastCount_;
            if (cachedFramePeriod_ != player_->framePeriodMs)
                cachedFramePeriod_ = 0;
        }
        delete record;
    }
}

void IntervalMgr::clearAll()
{
    ids_.removeAll();
    while (TimerRecord* record = first_) {
        first_ = record->nextInOrder;
        delete record;
    }
    last_ = nullptr;
    fastCount_ = 0;
    sweepDue_ = false;
}

} // namespace player
