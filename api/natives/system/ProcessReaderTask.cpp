#include "api/natives/system/ProcessReaderTask.h"

#include "api/natives/system/NativeProcessObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

namespace api {
namespace {

enum class Report { kData, kClose, kIoError };

class StreamMessage final : public player::NetworkASyncMessageImpl {
public:
    StreamMessage(Report report, bool isOutput) : report_(report), isOutput_(isOutput) {}
    void deliver(player::NetworkASync* target) override
    {
        NativeProcessObject* process = static_cast<ProcessReaderTask*>(target)->processObject();
        if (!process)
            return;
        switch (report_) {
        case Report::kData: process->onOutputData(isOutput_); break;
        case Report::kClose: process->onStreamClose(isOutput_); break;
        case Report::kIoError: process->onStreamIoError(isOutput_); break;
        }
    }

private:
    Report report_;
    bool isOutput_;
};

class ExitMessage final : public player::NetworkASyncMessageImpl {
public:
    ExitMessage(bool valid, double code) : valid_(valid), code_(code) {}
    void deliver(player::NetworkASync* target) override
    {
        if (NativeProcessObject* process = static_cast<ProcessReaderTask*>(target)->processObject())
            process->onExit(valid_, code_);
    }

private:
    bool valid_;
    double code_;
};

} // namespace

ProcessReaderTask::ProcessReaderTask(NativeProcessObject& owner, player::CorePlayer& player, platform::OSXProcess& process)
    : NetworkASync(player.asyncManager(), &player), owner_(&owner), process_(process)
{
    idle = false;
}

ProcessReaderTask::~ProcessReaderTask()
{
    join();
}

void ProcessReaderTask::start()
{
    thread_ = std::thread([this] { run(); });
}

void ProcessReaderTask::join()
{
    if (thread_.joinable())
        thread_.join();
}

void ProcessReaderTask::release()
{
    owner_ = nullptr;
    idle = true;
    if (!closed)
        NetworkASync::close();
}

void ProcessReaderTask::onClose()
{
    if (NativeProcessObject* process = owner_)
        process->detach();
    idle = true;
}

void ProcessReaderTask::run()
{
    process_.readLoop(*this);
    if (!process_.isDetached())
        postMessage(new ExitMessage(exitCodeValid_, exitCode_));
}

void ProcessReaderTask::standardOutputData() { postMessage(new StreamMessage(Report::kData, true)); }
void ProcessReaderTask::standardOutputClose() { postMessage(new StreamMessage(Report::kClose, true)); }
void ProcessReaderTask::standardOutputReadError() { postMessage(new StreamMessage(Report::kIoError, true)); }
void ProcessReaderTask::standardErrorData() { postMessage(new StreamMessage(Report::kData, false)); }
void ProcessReaderTask::standardErrorReadError() { postMessage(new StreamMessage(Report::kIoError, false)); }
void ProcessReaderTask::standardErrorClose() { postMessage(new StreamMessage(Report::kClose, false)); }

void ProcessReaderTask::exit(int32_t code)
{
    if (code == platform::TaskHandler::kNoExitCode)
        return;
    exitCode_ = code;
    exitCodeValid_ = true;
}

} // namespace api
