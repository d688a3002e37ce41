#include "player/core/script/ScriptTimeout.h"

#include "platform/host/core/Clock.h"

namespace player {

namespace {

constexpr uint64_t kArmed = uint64_t(1) << 32;
constexpr uint64_t kPaused = uint64_t(1) << 33;

} // namespace

ScriptTimeout::ScriptTimeout(Expired expired, void* context) : expired_(expired), context_(context) {}

ScriptTimeout::~ScriptTimeout()
{
    stopWatchdog();
}

uint32_t ScriptTimeout::nowMs()
{
    return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000u);
}

void ScriptTimeout::startWatchdog(uint32_t pollMicros)
{
    if (!thread_)
        thread_ = vm::TimerThread::start(pollMicros, this);
}

void ScriptTimeout::stopWatchdog()
{
    if (thread_) {
        vm::TimerThread::stop(thread_);
        thread_ = nullptr;
    }
}

void ScriptTimeout::enterScript(int32_t limitMs)
{
    if (depth_++ != 0)
        return;
    state_.store(kArmed | (nowMs() + uint32_t(limitMs)), std::memory_order_release);
}

void ScriptTimeout::leaveScript()
{
    if (depth_ == 0 || --depth_ != 0)
        return;
    // No read-modify-write needed: the watchdog can only clear the same flag meanwhile.
    state_.store(state_.load(std::memory_order_relaxed) & ~kArmed, std::memory_order_release);
}

void ScriptTimeout::pause()
{
    if (state_.load(std::memory_order_relaxed) & kPaused)
        return;
    pauseStart_ = nowMs();
    state_.fetch_or(kPaused, std::memory_order_acq_rel);
}

void ScriptTimeout::resume()
{
    uint64_t state = state_.load(std::memory_order_relaxed);
    if (!(state & kPaused))
        return;
    const uint32_t paused = nowMs() - pauseStart_;
    uint64_t resumed;
    do {
        uint32_t deadline = uint32_t(state);
        if ((state & kArmed) && int32_t(paused) > 0)
            deadline += paused;
        resumed = (state & kArmed) | deadline;
    } while (!state_.compare_exchange_weak(state, resumed, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void ScriptTimeout::disarm()
{
    state_.fetch_and(~kArmed, std::memory_order_acq_rel);
}

bool ScriptTimeout::fired()
{
    return fired_;
}

void ScriptTimeout::rearmAfterTimeout(int32_t limitMs)
{
    fired_ = true;
    state_.store(kArmed | (nowMs() + uint32_t(limitMs)), std::memory_order_release);
}

bool ScriptTimeout::poll()
{
    uint64_t state = state_.load(std::memory_order_acquire);
    // Tick counts wrap: the deadline has passed when the difference turns positive.
    if (!(state & kArmed) || (state & kPaused) || suppressed.load(std::memory_order_relaxed) || int32_t(nowMs() - uint32_t(state)) <= 0)
        return false;
    // A word the player thread changed meanwhile (a new entry, an exit, a pause) is judged again
    // at the next poll.
    if (!state_.compare_exchange_strong(state, state & ~kArmed, std::memory_order_acq_rel, std::memory_order_relaxed))
        return false;
    expired_(context_);
    return true;
}

ScriptTimeout::Saved ScriptTimeout::beginNested(int32_t limitMs)
{
    const Saved saved {state_.load(std::memory_order_acquire), fired_, suppressed.load(std::memory_order_relaxed)};
    ++depth_;
    fired_ = false;
    suppressed.store(false, std::memory_order_relaxed);
    state_.store(kArmed | (nowMs() + uint32_t(limitMs)), std::memory_order_release);
    return saved;
}

void ScriptTimeout::endNested(const Saved& saved)
{
    --depth_;
    fired_ = saved.fired;
    suppressed.store(saved.suppressed, std::memory_order_relaxed);
    state_.store(saved.state, std::memory_order_release);
}

} // namespace player
