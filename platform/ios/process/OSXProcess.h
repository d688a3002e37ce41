#pragma once

#include "platform/ios/process/CTTask.h"
#include "platform/ios/process/DataInputBuffer.h"
#include "platform/ios/process/ProcessPipes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What the read loop reports, on the reader thread, in this order of operations.
class ProcessCallbacks {
public:
    virtual void standardOutputData() = 0;
    virtual void standardOutputClose() = 0;
    virtual void standardOutputReadError() = 0;
    virtual void standardErrorData() = 0;
    virtual void standardErrorReadError() = 0;
    virtual void standardErrorClose() = 0;
    virtual void exit(int32_t code) = 0;

protected:
    ~ProcessCallbacks() = default;
};

// A native process: its task, its three pipes and the loop that moves output into the buffers.
// start, exit, detach and destruction run on the player thread, readLoop on the reader thread.
// isRunning answers true until the loop has closed all of its run, so a start that it lets
// through shares nothing with the loop.
class OSXProcess final : private BufferSpaceListener {
public:
    OSXProcess() = default;
    ~OSXProcess();
    OSXProcess(const OSXProcess&) = delete;
    OSXProcess& operator=(const OSXProcess&) = delete;

    bool start(const std::string& path, const std::vector<std::string>& arguments, const std::string& directory);
    bool isRunning() const { return running_; }
    bool exitRequested() const { return exitRequested_; }
    bool isDetached() const { return detached_; }
    const std::string& executablePath() const { return executablePath_; }
    void exit(bool force);
    void detach();
    void readLoop(ProcessCallbacks& callbacks);
    void wake();

    void setStandardOutputBuffer(DataInputBuffer* buffer);
    void setStandardErrorBuffer(DataInputBuffer* buffer);
    OutboundPipe& standardInput() { return standardInput_; }

private:
    struct WakeState {
        int readDescriptor = -1;
        int writeDescriptor = -1;
    };

    void onSpaceFreed(uint32_t freeBytes) override;
    bool readStream(InboundPipe& pipe, bool draining, ProcessCallbacks& callbacks, bool isOutput);
    void drainOutputs(ProcessCallbacks& callbacks);
    void detachBuffers();
    void cleanup();

    std::mutex wakeLock_;
    WakeState wakeState_;
    // Guards the inbound pipes and their buffers between the reader and the player thread.
    std::mutex pipesLock_;
    std::unique_ptr<CTTask> task_;
    InboundPipe standardOutput_;
    InboundPipe standardError_;
    OutboundPipe standardInput_;
    std::atomic<bool> running_{false};
    std::atomic<bool> exitRequested_{false};
    std::atomic<bool> detached_{false};
    // The loop waits without a full output stream; the next read that frees space wakes it.
    std::atomic<bool> streamStalled_{false};
    std::string executablePath_;
};

} // namespace platform
