#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <memory>
#include <string>

namespace platform {
class DataInputBuffer;
class OSXProcess;
}

namespace api {

class InboundPipeObject;
class OutboundPipeObject;
class ProcessReaderTask;

// The native half of a NativeProcess: the platform process, the buffers its output streams fill
// and the reader task whose thread services them and reports to the player thread.
class NativeProcessObject : public EventDispatcherObject {
public:
    static constexpr int32_t kCouldNotStart = 3219;
    static constexpr int32_t kNullArgument = 2007;
    // A pipe's read or write when the process no longer runs (or, reading, has nothing left).
    static constexpr int32_t kNotRunning = 3212;

    NativeProcessObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NativeProcessObject() override;

    static bool isExecutableHandled(const std::string& path);

    // --- natives ---
    bool get_running() { return running_; }
    vm::VMObject* get_standardInput();
    vm::VMObject* get_standardOutput();
    vm::VMObject* get_standardError();
    void internalStart(vm::String* executablePath, vm::VMObject* arguments, vm::String* workingDirectoryPath);
    void closeInput();
    void exit(bool force);

    // --- from the reader task, on the player thread ---
    void onOutputData(bool isOutput);
    void onStreamClose(bool isOutput);
    void onStreamIoError(bool isOutput);
    void onExit(bool valid, double code);
    // The reader task closes while it still serves this process (the player is closing its targets).
    void detach();

    platform::DataInputBuffer* standardOutputBuffer();
    platform::DataInputBuffer* standardErrorBuffer();

    // Player thread: the bytes go to the child's standard input as one job of the player's
    // worker, reported by "standardInputProgress" or "standardInputIoError" (3218).
    void writeToStdin(const void* bytes, uint32_t count);
    void onStdinWritten(uint32_t count, bool written);

private:
    void waitForReader();
    void releaseReader();

    InboundPipeObject* inboundPipe(InboundPipeObject** slot, bool isOutput);

    // Shared with the standard-input jobs still queued when the process ends.
    std::shared_ptr<platform::OSXProcess> process_;
    ProcessReaderTask* reader_ = nullptr;
    bool running_ = false;
    // The read loop may see a stream end both in its wait and in the drain after the exit.
    bool outputClosed_ = false;
    bool errorClosed_ = false;
    std::unique_ptr<platform::DataInputBuffer> standardOutput_;
    std::unique_ptr<platform::DataInputBuffer> standardError_;
    OutboundPipeObject* inputPipe_ = nullptr;
    InboundPipeObject* outputPipe_ = nullptr;
    InboundPipeObject* errorPipe_ = nullptr;
};

} // namespace api
