#pragma once

#include "vm/core/TimerThread.h"

#include <atomic>
#include <cstdint>

namespace player {

// The script-time bookkeeping of one core and, for the root player, the "ScriptTimeout" watchdog
// thread that asks the core to interrupt a script that ran past its deadline. The deadline and
// its flags are one atomic word, so that entering and leaving script take no lock: the player
// thread stores it, and the watchdog only ever clears the armed flag of the word it judged.
class ScriptTimeout final : private vm::TimerTarget {
public:
    // Asked on the watchdog thread when the running script is past its deadline.
    using Expired = void (*)(void* context);

    ScriptTimeout(Expired expired, void* context);
    ~ScriptTimeout();
    ScriptTimeout(const ScriptTimeout&) = delete;
    ScriptTimeout& operator=(const ScriptTimeout&) = delete;

    // Milliseconds of the tick clock.
    static uint32_t nowMs();

    void startWatchdog(uint32_t pollMicros);
    void stopWatchdog();
    bool watchdogRunning() const { return thread_ != nullptr; }

    // Player thread: script entry arms the deadline at now + limit; the outermost exit disarms it.
    void enterScript(int32_t limitMs);
    void leaveScript();
    // Time while paused does not count.
    void pause();
    void resume();
    void disarm();
    // A timeout was served once; it stays so for the life of the core.
    bool fired();
    // After the first timeout the script gets a fresh deadline to end in.
    void rearmAfterTimeout(int32_t limitMs);
    // One watchdog step; true when it asked for an interrupt.
    bool poll();

    // A run nested in a halted script (a getter the debugger runs) gets a deadline of its own and
    // counts as a first timeout; the halted script's deadline and state come back after it.
    struct Saved {
        uint64_t state;
        bool fired;
        bool suppressed;
    };
    Saved beginNested(int32_t limitMs);
    void endNested(const Saved& saved);

    // Sampling suspends the watchdog; the debugger can switch it off. Set on the player thread,
    // read by the watchdog's.
    std::atomic<bool> suppressed {false};

private:
    void tick() override { poll(); }

    Expired expired_;
    void* context_;
    vm::TimerThread* thread_ = nullptr;
    // The deadline in the low 32 bits, kArmed and kPaused above it.
    std::atomic<uint64_t> state_ {0};
    // The player thread's own.
    int32_t depth_ = 0;
    uint32_t pauseStart_ = 0;
    bool fired_ = false;
};

} // namespace player
