#pragma once

namespace player {
class CorePlayer;
}

namespace platform {

class JobContext;

// Blocking work run on a worker thread and finished on the main thread. Defined by its users.
class AsyncJob
{
public:
    virtual ~AsyncJob() = default;
    // Worker thread, without the worker's lock.
    virtual void run(JobContext& context) = 0;
    // Main thread, in the player's message delivery.
    virtual void complete(player::CorePlayer* player) = 0;
    // The worker is shutting down: the job is running (it still finishes its run) or will never run.
    virtual void cancel() = 0;

    AsyncJob* next = nullptr;
};

} // namespace platform
