#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform {

// What a task handler tells the launching thread: launch waits for exactly one of these.
class TaskRun {
public:
    virtual void started(pid_t processGroup) = 0;
    virtual void failed(int error) = 0;
    // The child has ended and is not yet reaped, so its group can no longer be a reused one.
    virtual void childEnded() = 0;

protected:
    ~TaskRun() = default;
};

// Runs what a launch path names. run is called on the task's own thread and answers the exit
// code, or kNoExitCode when the child ended without one (a signal).
class TaskHandler {
public:
    static constexpr int32_t kNoExitCode = INT32_MIN;

    virtual bool accepts(const char* launchPath) const = 0;
    virtual int32_t run(TaskRun& run, const char* workingDirectory, const int descriptors[3], int argumentCount,
                        char* const* arguments) const = 0;

protected:
    ~TaskHandler() = default;
};

// The process-wide registry, consulted in the order handlers were added. Empty unless the host
// lists executables.
void addTaskHandler(const TaskHandler* handler);
void removeTaskHandler(const TaskHandler* handler);
const TaskHandler* findTaskHandler(const char* launchPath);

} // namespace platform
