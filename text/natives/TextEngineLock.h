#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace text {

class TextEngineGuard;

// Keeps all but one thread out of the font engine, which is not re-entrant. A thread must not
// take it twice.
class TextEngineLock
{
public:
    enum Mode : uint32_t {
        kWait = 0,
        kTry = 1, // return at once when another thread holds the engine
    };

    void acquire(TextEngineGuard& guard, uint32_t mode);
    // Does nothing for a guard that does not hold the engine.
    void release(TextEngineGuard& guard);

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool busy_ = false;
};

// Holds the engine for a scope; in try mode it may not get it (holds() tells).
class TextEngineGuard
{
public:
    TextEngineGuard(TextEngineLock& lock, uint32_t mode = TextEngineLock::kWait);
    ~TextEngineGuard();
    TextEngineGuard(const TextEngineGuard&) = delete;
    TextEngineGuard& operator=(const TextEngineGuard&) = delete;

    bool holds() const { return holds_ != 0; }

private:
    friend class TextEngineLock;
    TextEngineLock& lock_;
    uint8_t holds_ = 0;
};

} // namespace text
