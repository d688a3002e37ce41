#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::host {
class Clock;
}

namespace platform::ns {

class Timer;

// One run loop per thread (NSRunLoop / CFRunLoop). Modes are strings; a source registered in
// the common modes belongs to the default and the tracking mode. Sources: timers (and display
// links, which are grid-aligned timers), performed blocks and entry observers.
//
// Under a stepped clock the loop's timers fire inside the clock's steps when the step runs on
// the loop's own thread and the loop is not inside a callout (in the innermost running mode, or
// the default mode when the loop is not running); otherwise they fire when the loop next runs.
class RunLoop
{
public:
    // CFRunLoopRunInMode results.
    enum class RunResult : int32_t { finished = 1, stopped = 2, timedOut = 3, handledSource = 4 };
    using Block = std::function<void()>;
    using Modes = std::vector<std::string>;

    static constexpr const char* kDefaultMode = "kCFRunLoopDefaultMode";
    static constexpr const char* kCommonModes = "kCFRunLoopCommonModes";
    static constexpr const char* kTrackingMode = "UITrackingRunLoopMode";
    static constexpr double kForever = 1e10;

    // The calling thread's loop, made on first use.
    static RunLoop& current();
    // The loop of the process's first thread (the one that started the host).
    static RunLoop& main();
    static bool isMainThread();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode);
    // CFRunLoopPerformBlock + wake-up: runs on the loop's thread in the next turn of a matching
    // mode (without modes: the common modes).
    void perform(Block block);
    void perform(Block block, const Modes& modes);
    // Called each time the loop enters a matching mode; a non-repeating observer is removed after once.
    uint64_t addEntryObserver(Block block, const Modes& modes, bool repeats);
    void removeEntryObserver(uint64_t observer);

    // Runs the mode for at most the given seconds; returns when a source was handled (if asked),
    // on stop, on time-out, or at once when the mode has no timers and no performs.
    RunResult runMode(const std::string& mode, double seconds, bool returnAfterSourceHandled = false);
    // CFRunLoopRun: the default mode until stopped or out of sources.
    void run();
    // Ends the innermost running mode; does nothing while the loop is not running.
    void stop();
    void wakeUp();

    bool isRunning() const;
    size_t pendingPerforms() const;
    size_t timerCount() const;
    // Drops every source without running it (host shutdown between tests).
    void removeAllSources();

private:
    friend class Timer;
    // Modes are interned: a source keeps one bit per mode it is registered in.
    using ModeMask = uint64_t;
    struct Perform
    {
        Block block;
        ModeMask modes;
    };
    struct Observer
    {
        uint64_t id;
        Block block;
        ModeMask modes;
        bool repeats;
    };
    using TimerKey = std::pair<uint64_t, uint64_t>; // fire date, creation order

    RunLoop();
    static ModeMask modeBit(const std::string& mode);
    static ModeMask modeMask(const Modes& modes);
    static bool matches(ModeMask sourceModes, ModeMask mode);
    bool hasSourcesLocked(ModeMask mode) const;
    bool performPendingLocked(ModeMask mode) const;
    uint64_t nextDeadlineLocked(ModeMask mode) const;
    bool fireTimers(ModeMask mode);
    bool runPerforms(ModeMask mode);
    void enterObservers(ModeMask mode);
    void unscheduleLocked(Timer& timer);
    // After every change of the timers or the performs.
    void countSourcesLocked();
    void scheduleLocked(const std::shared_ptr<Timer>& timer);
    void armAlarmLocked();
    void alarmFired();

    mutable pthread_mutex_t mutex_;
    pthread_cond_t wake_;
    pthread_t thread_;
    std::map<TimerKey, std::shared_ptr<Timer>> timers_;
    std::deque<Perform> performs_;
    // Timers and performs, readable without the lock.
    std::atomic<size_t> sourceCount_ {0};
    std::vector<Observer> observers_;
    std::vector<ModeMask> modeStack_;
    uint64_t nextObserverId_ = 1;
    int calloutDepth_ = 0;
    bool stopRequested_ = false;
    bool wakePending_ = false;
    host::Clock* alarmClock_ = nullptr;
    uint64_t alarm_ = 0;
    uint64_t alarmDeadline_ = 0;
};

// performSelectorOnMainThread:withObject:waitUntilDone:modes:. Waiting on the main thread runs
// the block at once.
void performOnMainThread(RunLoop::Block block, bool waitUntilDone, RunLoop::Modes modes = {RunLoop::kCommonModes});
// performSelector:withObject:afterDelay: on the calling thread's loop (0 = its next turn).
std::shared_ptr<Timer> performAfterDelay(RunLoop::Block block, double seconds,
                                         RunLoop::Modes modes = {RunLoop::kDefaultMode});

} // namespace platform::ns
