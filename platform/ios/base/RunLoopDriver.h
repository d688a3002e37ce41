#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

namespace platform::ns {
class RunLoop;
class Timer;
} // namespace platform::ns

namespace platform {

class PlayerTimerTarget;

// Lets a thread other than the main thread drive a player: runs the calling thread's run loop,
// where a repeating timer performs the player's play step every quarter second, until another
// thread stops it. A stopped driver never runs again.
class RunLoopDriver
{
public:
    static constexpr double kPlayIntervalSeconds = 0.25;

    RunLoopDriver();
    // Stops a running driver and waits until its run has returned.
    virtual ~RunLoopDriver();
    RunLoopDriver(const RunLoopDriver&) = delete;
    RunLoopDriver& operator=(const RunLoopDriver&) = delete;

    // Runs on the calling thread until stopped; true when the loop ran.
    virtual bool run();
    // From any thread; a stop before run ends the loop as soon as it starts.
    virtual void stop();
    virtual int32_t query() const { return 0; }
    virtual void setTarget(PlayerTimerTarget* player);

private:
    void playStep();

    std::shared_ptr<ns::Timer> timer_;
    ns::RunLoop* runLoop_ = nullptr;
    bool stopRequested_ = false;
    bool running_ = false;
    PlayerTimerTarget* target_ = nullptr;
    pthread_mutex_t mutex_;
    pthread_cond_t runEnded_;
};

} // namespace platform
