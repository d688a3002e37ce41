#pragma once

#include "platform/ios/process/TaskHandler.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// The task behind a native process: a thread that runs the handler the launch path selects. The
// handler's child leads its own process group, which interrupt and terminate signal.
class CTTask final : private TaskRun {
public:
    CTTask() = default;
    // A child still running is killed and reaped before this returns.
    ~CTTask();
    CTTask(const CTTask&) = delete;
    CTTask& operator=(const CTTask&) = delete;

    void setLaunchPath(std::string path) { launchPath_ = std::move(path); }
    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    void setCurrentDirectoryPath(std::string path) { currentDirectoryPath_ = std::move(path); }
    void setStandardInput(int descriptor) { descriptors_[0] = descriptor; }
    void setStandardOutput(int descriptor) { descriptors_[1] = descriptor; }
    void setStandardError(int descriptor) { descriptors_[2] = descriptor; }
    // Called on the task's thread once isRunning answers false, just before the thread ends.
    void setWillExit(std::function<void()> willExit) { willExit_ = std::move(willExit); }

    // Answers once the child has started or failed to: false when no handler accepts the path
    // or the handler could not start it.
    bool launch();
    void interrupt();
    void terminate();
    bool isRunning();
    int32_t terminationStatus();

private:
    enum class State { kIdle, kLaunching, kRunning, kFailed, kEnded };

    void main(const TaskHandler* handler);
    void started(pid_t processGroup) override;
    void failed(int error) override;
    void childEnded() override;
    void signalGroup(int signal);

    std::string launchPath_;
    std::vector<std::string> arguments_;
    std::string currentDirectoryPath_;
    int descriptors_[3] = {-1, -1, -1};
    std::function<void()> willExit_;

    std::mutex lock_;
    std::condition_variable stateChanged_;
    State state_ = State::kIdle;
    pid_t processGroup_ = -1;
    bool childEnded_ = false;
    int32_t exitCode_ = TaskHandler::kNoExitCode;
    std::thread thread_;
};

} // namespace platform
