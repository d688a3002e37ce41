#include "platform/host/foundation/RunLoop.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/MutexLocker.h"
#include "platform/host/foundation/Timer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace platform::ns {

namespace {

constexpr uint64_t kMinimumRepeatNanoseconds = 100000;
std::atomic<uint64_t> timerOrder{0};

class Unlocker
{
public:
    explicit Unlocker(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_unlock(&mutex_); }
    ~Unlocker() { pthread_mutex_lock(&mutex_); }
    Unlocker(const Unlocker&) = delete;
    Unlocker& operator=(const Unlocker&) = delete;

private:
    pthread_mutex_t& mutex_;
};

bool onFirstThread()
{
    return gettid() == getpid();
}

uint64_t now()
{
    return host::Clock::current().monotonicNanoseconds();
}

} // namespace

// ---- Timer

Timer::Timer(uint64_t interval, bool repeats, Callback callback)
    : interval_(repeats ? std::max(interval, kMinimumRepeatNanoseconds) : interval)
    , repeats_(repeats)
    , callback_(std::move(callback))
    , order_(timerOrder.fetch_add(1, std::memory_order_relaxed))
{
}

// Lets make_shared reach the private constructor: one allocation per timer.
struct Timer::Made : Timer
{
    Made(uint64_t interval, bool repeats, Callback callback) : Timer(interval, repeats, std::move(callback)) {}
};

std::shared_ptr<Timer> Timer::create(double seconds, bool repeats, Callback callback)
{
    uint64_t interval = seconds > 0 ? uint64_t(seconds * 1e9 + 0.5) : 0;
    std::shared_ptr<Timer> timer = std::make_shared<Made>(interval, repeats, std::move(callback));
    timer->fireDate_ = now() + interval;
    return timer;
}

std::shared_ptr<Timer> Timer::scheduled(double seconds, bool repeats, Callback callback)
{
    std::shared_ptr<Timer> timer = create(seconds, repeats, std::move(callback));
    RunLoop::current().addTimer(timer, RunLoop::kDefaultMode);
    return timer;
}

std::shared_ptr<Timer> Timer::onGrid(uint64_t intervalNanoseconds, Callback callback)
{
    std::shared_ptr<Timer> timer = std::make_shared<Made>(intervalNanoseconds, true, std::move(callback));
    uint64_t interval = timer->interval_;
    timer->fireDate_ = (now() / interval + 1) * interval;
    return timer;
}

void Timer::invalidate()
{
    RunLoop* loop = loop_;
    if (!loop) {
        valid_ = false;
        return;
    }
    host::MutexLocker hold(loop->mutex_);
    valid_ = false;
    loop->unscheduleLocked(*this);
    loop->armAlarmLocked();
}

bool Timer::isValid() const
{
    if (!loop_)
        return valid_;
    host::MutexLocker hold(loop_->mutex_);
    return valid_;
}

uint64_t Timer::fireDate() const
{
    if (!loop_)
        return fireDate_;
    host::MutexLocker hold(loop_->mutex_);
    return fireDate_;
}

void Timer::setFireDate(uint64_t monotonicNanoseconds)
{
    if (!loop_) {
        fireDate_ = monotonicNanoseconds;
        return;
    }
    host::MutexLocker hold(loop_->mutex_);
    bool wasScheduled = inLoop_;
    if (wasScheduled)
        loop_->unscheduleLocked(*this);
    fireDate_ = monotonicNanoseconds;
    if (wasScheduled)
        loop_->scheduleLocked(shared_from_this());
    loop_->armAlarmLocked();
    pthread_cond_broadcast(&loop_->wake_);
}

// ---- RunLoop

RunLoop::RunLoop() : thread_(pthread_self())
{
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&wake_, &attributes);
    pthread_condattr_destroy(&attributes);
}

RunLoop::~RunLoop()
{
    removeAllSources();
    pthread_cond_destroy(&wake_);
    pthread_mutex_destroy(&mutex_);
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (onFirstThread())
        return main();
    thread_local std::unique_ptr<RunLoop> loop(new RunLoop());
    return *loop;
}

bool RunLoop::isMainThread()
{
    return onFirstThread();
}

RunLoop::ModeMask RunLoop::modeBit(const std::string& mode)
{
    // The first three ids are fixed: default, common, tracking. A loop looks its mode up at every
    // turn, so those, and the modes a thread has looked up before, take no lock.
    if (mode == kDefaultMode)
        return 1;
    if (mode == kCommonModes)
        return 2;
    if (mode == kTrackingMode)
        return 4;
    thread_local std::vector<std::pair<std::string, ModeMask>> known;
    for (const auto& [name, bit] : known) {
        if (name == mode)
            return bit;
    }
    static std::mutex namesMutex;
    static std::vector<std::string> names{kDefaultMode, kCommonModes, kTrackingMode};
    std::lock_guard<std::mutex> hold(namesMutex);
    auto found = std::find(names.begin(), names.end(), mode);
    if (found == names.end()) {
        if (names.size() == 64) {
            std::fprintf(stderr, "RunLoop: more than 64 run-loop modes; cannot add \"%s\"\n", mode.c_str());
            std::abort();
        }
        found = names.insert(names.end(), mode);
    }
    const ModeMask bit = ModeMask(1) << (found - names.begin());
    known.emplace_back(mode, bit);
    return bit;
}

RunLoop::ModeMask RunLoop::modeMask(const Modes& modes)
{
    ModeMask mask = 0;
    for (const std::string& mode : modes)
        mask |= modeBit(mode);
    return mask;
}

bool RunLoop::matches(ModeMask sourceModes, ModeMask mode)
{
    constexpr ModeMask kDefault = 1, kCommon = 2, kTracking = 4;
    return (sourceModes & mode) || ((sourceModes & kCommon) && (mode & (kDefault | kTracking)));
}

void RunLoop::countSourcesLocked()
{
    sourceCount_.store(timers_.size() + performs_.size(), std::memory_order_release);
}

void RunLoop::scheduleLocked(const std::shared_ptr<Timer>& timer)
{
    timers_.emplace(TimerKey(timer->fireDate_, timer->order_), timer);
    timer->inLoop_ = true;
    countSourcesLocked();
}

void RunLoop::unscheduleLocked(Timer& timer)
{
    if (!timer.inLoop_)
        return;
    timers_.erase(TimerKey(timer.fireDate_, timer.order_));
    timer.inLoop_ = false;
    countSourcesLocked();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode)
{
    host::MutexLocker hold(mutex_);
    if (!timer->valid_ || (timer->loop_ && timer->loop_ != this))
        return;
    timer->loop_ = this;
    timer->modes_ |= modeBit(mode);
    if (!timer->inLoop_)
        scheduleLocked(timer);
    armAlarmLocked();
    pthread_cond_broadcast(&wake_);
}

void RunLoop::perform(Block block)
{
    static const ModeMask common = modeBit(kCommonModes);
    host::MutexLocker hold(mutex_);
    performs_.push_back(Perform{std::move(block), common});
    countSourcesLocked();
    wakePending_ = true;
    pthread_cond_broadcast(&wake_);
}

void RunLoop::perform(Block block, const Modes& modes)
{
    ModeMask mask = modeMask(modes);
    host::MutexLocker hold(mutex_);
    performs_.push_back(Perform{std::move(block), mask});
    countSourcesLocked();
    wakePending_ = true;
    pthread_cond_broadcast(&wake_);
}

uint64_t RunLoop::addEntryObserver(Block block, const Modes& modes, bool repeats)
{
    ModeMask mask = modeMask(modes);
    host::MutexLocker hold(mutex_);
    uint64_t id = nextObserverId_++;
    observers_.push_back(Observer{id, std::move(block), mask, repeats});
    return id;
}

void RunLoop::removeEntryObserver(uint64_t observer)
{
    host::MutexLocker hold(mutex_);
    std::erase_if(observers_, [&](const Observer& o) { return o.id == observer; });
}

bool RunLoop::hasSourcesLocked(ModeMask mode) const
{
    if (performPendingLocked(mode))
        return true;
    for (const auto& entry : timers_) {
        if (matches(entry.second->modes_, mode))
            return true;
    }
    return false;
}

bool RunLoop::performPendingLocked(ModeMask mode) const
{
    return std::any_of(performs_.begin(), performs_.end(), [&](const Perform& p) { return matches(p.modes, mode); });
}

uint64_t RunLoop::nextDeadlineLocked(ModeMask mode) const
{
    for (const auto& entry : timers_) {
        if (matches(entry.second->modes_, mode))
            return entry.first.first;
    }
    return host::Clock::kForever;
}

bool RunLoop::fireTimers(ModeMask mode)
{
    bool fired = false;
    host::MutexLocker hold(mutex_);
    // Nothing to fire and no alarm to move: the clock need not be read.
    if (timers_.empty() && !alarm_)
        return false;
    for (;;) {
        uint64_t time = now();
        auto due = std::find_if(timers_.begin(), timers_.upper_bound(TimerKey(time, UINT64_MAX)),
                                [&](const auto& entry) { return matches(entry.second->modes_, mode); });
        if (due == timers_.end() || due->first.first > time)
            break;
        std::shared_ptr<Timer> timer = std::move(due->second);
        timers_.erase(due);
        countSourcesLocked();
        timer->inLoop_ = false;
        if (timer->repeats_) {
            uint64_t missed = (time - timer->fireDate_) / timer->interval_;
            timer->fireDate_ += (missed + 1) * timer->interval_;
        } else {
            timer->valid_ = false;
        }
        ++calloutDepth_;
        {
            Unlocker release(mutex_);
            timer->callback_(*timer);
        }
        --calloutDepth_;
        if (timer->valid_ && timer->repeats_ && !timer->inLoop_)
            scheduleLocked(timer);
        fired = true;
    }
    armAlarmLocked();
    return fired;
}

bool RunLoop::runPerforms(ModeMask mode)
{
    host::MutexLocker hold(mutex_);
    // Only the blocks present at the start of the turn: a block that performs again runs next turn.
    size_t remaining = performs_.size();
    bool ran = false;
    for (size_t index = 0; remaining > 0; --remaining) {
        if (!matches(performs_[index].modes, mode)) {
            ++index;
            continue;
        }
        Block block = std::move(performs_[index].block);
        performs_.erase(performs_.begin() + std::ptrdiff_t(index));
        countSourcesLocked();
        ++calloutDepth_;
        {
            Unlocker release(mutex_);
            block();
        }
        --calloutDepth_;
        ran = true;
    }
    return ran;
}

void RunLoop::enterObservers(ModeMask mode)
{
    std::vector<Block> due;
    {
        host::MutexLocker hold(mutex_);
        for (const Observer& observer : observers_) {
            if (matches(observer.modes, mode))
                due.push_back(observer.block);
        }
        std::erase_if(observers_, [&](const Observer& o) { return !o.repeats && matches(o.modes, mode); });
        calloutDepth_ += due.empty() ? 0 : 1;
    }
    for (const Block& block : due)
        block();
    if (!due.empty()) {
        host::MutexLocker hold(mutex_);
        --calloutDepth_;
    }
}

RunLoop::RunResult RunLoop::runMode(const std::string& modeName, double seconds, bool returnAfterSourceHandled)
{
    // A loop with nothing at all to run answers without its lock: a caller that turns it as fast
    // as it has work would otherwise contend with every thread that posts to it.
    if (sourceCount_.load(std::memory_order_acquire) == 0)
        return RunResult::finished;
    ModeMask mode = modeBit(modeName);
    {
        host::MutexLocker hold(mutex_);
        if (!hasSourcesLocked(mode))
            return RunResult::finished;
        modeStack_.push_back(mode);
    }
    host::Clock& clock = host::Clock::current();
    const uint64_t until = seconds >= kForever ? host::Clock::kForever
                                               : clock.monotonicNanoseconds() + uint64_t(std::max(seconds, 0.0) * 1e9);
    enterObservers(mode);

    host::MutexLocker hold(mutex_);
    RunResult result;
    for (;;) {
        if (stopRequested_) {
            result = RunResult::stopped;
            break;
        }
        bool handled;
        {
            Unlocker release(mutex_);
            handled = fireTimers(mode);
            handled = runPerforms(mode) || handled;
        }
        if (stopRequested_) {
            result = RunResult::stopped;
            break;
        }
        if (handled && returnAfterSourceHandled) {
            result = RunResult::handledSource;
            break;
        }
        // One reading of the clock a turn.
        const uint64_t time = clock.monotonicNanoseconds();
        if (until != host::Clock::kForever && time >= until) {
            result = RunResult::timedOut;
            break;
        }
        if (!hasSourcesLocked(mode)) {
            result = RunResult::finished;
            break;
        }
        uint64_t deadline = std::min(until, nextDeadlineLocked(mode));
        if (wakePending_ || performPendingLocked(mode) || deadline <= time) {
            wakePending_ = false;
            continue;
        }
        while (!wakePending_ && !stopRequested_) {
            if (clock.waitUntil(&wake_, &mutex_, deadline) == ETIMEDOUT)
                break;
        }
        wakePending_ = false;
    }
    stopRequested_ = false;
    modeStack_.pop_back();
    return result;
}

void RunLoop::run()
{
    RunResult result;
    do {
        result = runMode(kDefaultMode, kForever);
    } while (result != RunResult::stopped && result != RunResult::finished);
}

void RunLoop::stop()
{
    host::MutexLocker hold(mutex_);
    if (modeStack_.empty())
        return;
    stopRequested_ = true;
    pthread_cond_broadcast(&wake_);
}

void RunLoop::wakeUp()
{
    host::MutexLocker hold(mutex_);
    wakePending_ = true;
    pthread_cond_broadcast(&wake_);
}

bool RunLoop::isRunning() const
{
    host::MutexLocker hold(mutex_);
    return !modeStack_.empty();
}

size_t RunLoop::pendingPerforms() const
{
    host::MutexLocker hold(mutex_);
    return performs_.size();
}

size_t RunLoop::timerCount() const
{
    host::MutexLocker hold(mutex_);
    return timers_.size();
}

void RunLoop::removeAllSources()
{
    std::deque<Perform> performs;
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    {
        host::MutexLocker hold(mutex_);
        performs.swap(performs_);
        timers.swap(timers_);
        countSourcesLocked();
        observers_.clear();
        for (auto& entry : timers) {
            entry.second->inLoop_ = false;
            entry.second->valid_ = false;
        }
        if (alarm_ && alarmClock_ == &host::Clock::current())
            alarmClock_->cancelAlarm(alarm_);
        alarm_ = 0;
        alarmClock_ = nullptr;
    }
}

void RunLoop::armAlarmLocked()
{
    host::Clock& clock = host::Clock::current();
    if (alarmClock_ != &clock) {
        // An alarm of a clock that is no longer installed can no longer run.
        alarmClock_ = &clock;
        alarm_ = 0;
    }
    auto next = timers_.lower_bound(TimerKey(clock.monotonicNanoseconds() + 1, 0));
    uint64_t deadline = next == timers_.end() ? 0 : next->first.first;
    if (alarm_ && deadline == alarmDeadline_)
        return;
    if (alarm_)
        clock.cancelAlarm(alarm_);
    alarm_ = deadline ? clock.scheduleAlarm(deadline, [this] { alarmFired(); }) : 0;
    alarmDeadline_ = deadline;
}

void RunLoop::alarmFired()
{
    bool fireHere;
    ModeMask mode;
    {
        host::MutexLocker hold(mutex_);
        alarm_ = 0;
        fireHere = pthread_equal(thread_, pthread_self()) && calloutDepth_ == 0;
        mode = modeStack_.empty() ? modeBit(kDefaultMode) : modeStack_.back();
        if (!fireHere) {
            wakePending_ = true;
            pthread_cond_broadcast(&wake_);
            armAlarmLocked();
            return;
        }
    }
    fireTimers(mode);
}

// ---- Performs

void performOnMainThread(RunLoop::Block block, bool waitUntilDone, RunLoop::Modes modes)
{
    if (waitUntilDone && RunLoop::isMainThread()) {
        block();
        return;
    }
    if (!waitUntilDone) {
        RunLoop::main().perform(std::move(block), std::move(modes));
        return;
    }
    struct Completion
    {
        pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
        pthread_cond_t done = PTHREAD_COND_INITIALIZER;
        bool finished = false;
    };
    auto completion = std::make_shared<Completion>();
    RunLoop::main().perform(
        [completion, block = std::move(block)] {
            block();
            host::MutexLocker hold(completion->mutex);
            completion->finished = true;
            pthread_cond_broadcast(&completion->done);
        },
        std::move(modes));
    host::MutexLocker hold(completion->mutex);
    while (!completion->finished)
        pthread_cond_wait(&completion->done, &completion->mutex);
}

std::shared_ptr<Timer> performAfterDelay(RunLoop::Block block, double seconds, RunLoop::Modes modes)
{
    std::shared_ptr<Timer> timer = Timer::create(seconds, false, [block = std::move(block)](Timer&) { block(); });
    RunLoop& loop = RunLoop::current();
    for (const std::string& mode : modes)
        loop.addTimer(timer, mode);
    return timer;
}

} // namespace platform::ns
