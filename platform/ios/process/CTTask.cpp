#include "platform/ios/process/CTTask.h"

#include <signal.h>

namespace platform {

CTTask::~CTTask()
{
    signalGroup(SIGKILL);
    if (thread_.joinable())
        thread_.join();
}

bool CTTask::launch()
{
    const TaskHandler* handler = findTaskHandler(launchPath_.c_str());
    if (!handler || thread_.joinable())
        return false;
    state_ = State::kLaunching;
    thread_ = std::thread([this, handler] { main(handler); });
    std::unique_lock<std::mutex> hold(lock_);
    stateChanged_.wait(hold, [this] { return state_ != State::kLaunching; });
    if (state_ != State::kFailed)
        return true;
    hold.unlock();
    thread_.join();
    return false;
}

void CTTask::main(const TaskHandler* handler)
{
    std::vector<char*> vector;
    vector.reserve(arguments_.size() + 2);
    vector.push_back(launchPath_.data());
    for (std::string& argument : arguments_)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    const int32_t code = handler->run(*this, currentDirectoryPath_.c_str(), descriptors_, int(vector.size() - 1), vector.data());
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (state_ == State::kLaunching) {
            state_ = State::kFailed;
            stateChanged_.notify_all();
            return;
        }
        if (state_ == State::kFailed)
            return;
        exitCode_ = code;
        state_ = State::kEnded;
    }
    if (willExit_)
        willExit_();
}

void CTTask::started(pid_t processGroup)
{
    std::lock_guard<std::mutex> hold(lock_);
    processGroup_ = processGroup;
    state_ = State::kRunning;
    stateChanged_.notify_all();
}

void CTTask::failed(int)
{
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::kFailed;
    stateChanged_.notify_all();
}

void CTTask::childEnded()
{
    std::lock_guard<std::mutex> hold(lock_);
    childEnded_ = true;
}

void CTTask::signalGroup(int signal)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (processGroup_ > 0 && !childEnded_)
        kill(-processGroup_, signal);
}

void CTTask::interrupt()
{
    signalGroup(SIGTERM);
}

void CTTask::terminate()
{
    signalGroup(SIGKILL);
}

bool CTTask::isRunning()
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_ == State::kRunning;
}

int32_t CTTask::terminationStatus()
{
    std::lock_guard<std::mutex> hold(lock_);
    return exitCode_;
}

} // namespace platform
