#pragma once

#include "platform/ios/process/OSXProcess.h"
#include "player/core/NetworkASync.h"

#include <thread>

namespace api {

class NativeProcessObject;

// Runs a process's read loop on its own thread and turns what the loop reports into messages to
// the player thread. It refers to its native process without holding it, so an unreferenced
// process can be collected; the process's destructor stops and joins the thread first.
class ProcessReaderTask final : public player::NetworkASync, private platform::ProcessCallbacks {
public:
    ProcessReaderTask(NativeProcessObject& owner, player::CorePlayer& player, platform::OSXProcess& process);
    ~ProcessReaderTask() override;

    void start();
    void join();
    // The owner lets go: no more deliveries, and the target closes.
    void release();
    NativeProcessObject* processObject() const { return owner_; }
    void onClose() override;

private:
    void run();
    void standardOutputData() override;
    void standardOutputClose() override;
    void standardOutputReadError() override;
    void standardErrorData() override;
    void standardErrorReadError() override;
    void standardErrorClose() override;
    void exit(int32_t code) override;

    NativeProcessObject* owner_;
    platform::OSXProcess& process_;
    std::thread thread_;
    double exitCode_ = 0;
    bool exitCodeValid_ = false;
};

} // namespace api
