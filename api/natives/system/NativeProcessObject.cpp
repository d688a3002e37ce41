#include "api/natives/system/NativeProcessObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/system/InboundPipeClass.h"
#include "api/natives/system/OutboundPipeClass.h"
#include "api/natives/system/ProcessReaderTask.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "platform/ios/base/AsyncJob.h"
#include "platform/ios/base/AsyncJobWorker.h"
#include "platform/ios/process/DataInputBuffer.h"
#include "platform/ios/process/OSXProcess.h"
#include "platform/ios/process/TaskHandler.h"

#include "gc/GC.h"
#include "gc/HeldObject.h"
#include "gc/RCObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api {
namespace {

constexpr uint32_t kOutputCapacity = 32768;
// Pinned ids of the player API block (ClassIds.table).
constexpr int32_t kExitEventClassId = 635;
constexpr int32_t kInboundPipeClassId = 690;
constexpr int32_t kOutboundPipeClassId = 691;
constexpr int32_t kStdinWriteFailed = 3218;

const char* outputType(bool isOutput, const char* output, const char* error)
{
    return isOutput ? output : error;
}

vm::VMObject* newPipe(vm::Toplevel* toplevel, int32_t classId)
{
    vm::ClassClosure* pipeClass = static_cast<player::PlayerToplevel*>(toplevel)->playerClass(classId);
    vm::Atom arguments[] = {pipeClass->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(pipeClass->construct(0, arguments)));
}

// One write to the child's standard input. The process object is held until the outcome is back
// on the player thread; the platform process stays alive while the job may write to it.
class StdinWriteJob final : public platform::AsyncJob {
public:
    StdinWriteJob(NativeProcessObject& owner, std::shared_ptr<platform::OSXProcess> process, const void* bytes, uint32_t count)
        : process_(std::move(process)), bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count)
    {
        owner_.hold(&owner);
    }

    void run(platform::JobContext&) override
    {
        if (process_ && process_->isRunning() && !process_->exitRequested() && !process_->standardInput().isClosed())
            written_ = process_->standardInput().write(bytes_.data(), uint32_t(bytes_.size()));
        process_.reset();
    }
    void complete(player::CorePlayer*) override
    {
        if (auto* owner = static_cast<NativeProcessObject*>(owner_.get()))
            owner->onStdinWritten(uint32_t(bytes_.size()), written_);
        owner_.release();
    }
    void cancel() override { owner_.release(); }

private:
    gc::HeldObject owner_;
    std::shared_ptr<platform::OSXProcess> process_;
    std::vector<uint8_t> bytes_;
    bool written_ = false;
};

} // namespace

NativeProcessObject::NativeProcessObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

NativeProcessObject::~NativeProcessObject()
{
    if (process_) {
        if (running_)
            process_->detach();
        waitForReader();
        process_.reset();
    }
    releaseReader();
    running_ = false;
    gc::RCObject::clearSlot(&inputPipe_);
    gc::RCObject::clearSlot(&outputPipe_);
    gc::RCObject::clearSlot(&errorPipe_);
}

bool NativeProcessObject::isExecutableHandled(const std::string& path)
{
    return platform::findTaskHandler(path.c_str()) != nullptr;
}

platform::DataInputBuffer* NativeProcessObject::standardOutputBuffer()
{
    if (!standardOutput_)
        standardOutput_ = std::make_unique<platform::DataInputBuffer>(toplevel(), kOutputCapacity);
    return standardOutput_.get();
}

platform::DataInputBuffer* NativeProcessObject::standardErrorBuffer()
{
    if (!standardError_)
        standardError_ = std::make_unique<platform::DataInputBuffer>(toplevel(), kOutputCapacity);
    return standardError_.get();
}

vm::VMObject* NativeProcessObject::get_standardInput()
{
    if (!inputPipe_) {
        auto* pipe = static_cast<OutboundPipeObject*>(newPipe(toplevel(), kOutboundPipeClassId));
        gc::GC::writeBarrierRC(collector(), this, &inputPipe_, pipe);
        pipe->attach(this);
    }
    return inputPipe_;
}

InboundPipeObject* NativeProcessObject::inboundPipe(InboundPipeObject** slot, bool isOutput)
{
    if (!*slot) {
        auto* pipe = static_cast<InboundPipeObject*>(newPipe(toplevel(), kInboundPipeClassId));
        gc::GC::writeBarrierRC(collector(), this, slot, pipe);
        pipe->attach(this, isOutput);
    }
    return *slot;
}

vm::VMObject* NativeProcessObject::get_standardOutput()
{
    return inboundPipe(&outputPipe_, true);
}

vm::VMObject* NativeProcessObject::get_standardError()
{
    return inboundPipe(&errorPipe_, false);
}

void NativeProcessObject::writeToStdin(const void* bytes, uint32_t count)
{
    if (!process_ || process_->standardInput().isClosed()) {
        dispatchIOErrorEvent(core()->internStringLatin1("standardInputIoError"), false, false, kStdinWriteFailed, nullptr);
        return;
    }
    platform::AsyncJobWorker::sharedFor(&playerCore()->player()).enqueue(new StdinWriteJob(*this, process_, bytes, count));
}

void NativeProcessObject::onStdinWritten(uint32_t count, bool written)
{
    if (!written) {
        dispatchIOErrorEvent(core()->internStringLatin1("standardInputIoError"), false, false, kStdinWriteFailed, nullptr);
        return;
    }
    vm::String* type = core()->internStringLatin1("standardInputProgress");
    if (hasEventListener(type))
        dispatchProgressEvent(type, false, false, count, 0);
}

void NativeProcessObject::internalStart(vm::String* executablePath, vm::VMObject* arguments, vm::String* workingDirectoryPath)
{
    const std::string path = NetText::utf8Of(executablePath);
    const std::string directory = NetText::utf8Of(workingDirectoryPath);
    std::vector<std::string> argumentTexts;
    if (arguments) {
        // Script may change the vector's length while an element converts, so it is read afresh.
        auto* vector = static_cast<vm::TypedVectorObject*>(arguments);
        for (uint32_t i = 0; i < vector->getLength(); ++i) {
            const vm::Atom element = vector->elementAt(i);
            if (vm::atomIsNullOrUndefined(element))
                toplevel()->throwError(vm::kClassTypeError, kNullArgument, core()->internStringLatin1("arg"));
            argumentTexts.push_back(NetText::utf8Of(core()->atomToString(element)));
        }
    }
    auto process = std::make_unique<platform::OSXProcess>();
    platform::DataInputBuffer* output = standardOutputBuffer();
    platform::DataInputBuffer* error = standardErrorBuffer();
    output->reset();
    error->reset();
    process->setStandardOutputBuffer(output);
    process->setStandardErrorBuffer(error);
    if (!process->start(path, argumentTexts, directory)) {
        process->setStandardOutputBuffer(nullptr);
        process->setStandardErrorBuffer(nullptr);
        toplevel()->throwError(vm::kClassError, kCouldNotStart, NetText::stringOf(core(), path));
    }
    process_ = std::move(process);
    running_ = true;
    outputClosed_ = errorClosed_ = false;
    reader_ = new ProcessReaderTask(*this, playerCore()->player(), *process_);
    reader_->start();
}

void NativeProcessObject::closeInput()
{
    if (!process_ || process_->standardInput().isClosed())
        return;
    process_->standardInput().close();
    dispatchSimpleEvent(core()->internStringLatin1("standardInputClose"), false, false);
}

void NativeProcessObject::exit(bool force)
{
    if (process_)
        process_->exit(force);
}

void NativeProcessObject::onOutputData(bool isOutput)
{
    platform::DataInputBuffer* buffer = isOutput ? standardOutput_.get() : standardError_.get();
    const uint32_t count = buffer ? buffer->available() : 0;
    if (count == 0)
        return;
    vm::String* type = core()->internStringLatin1(outputType(isOutput, "standardOutputData", "standardErrorData"));
    if (hasEventListener(type))
        dispatchProgressEvent(type, false, false, count, 0);
    else
        buffer->reset();
}

void NativeProcessObject::onStreamClose(bool isOutput)
{
    bool& closed = isOutput ? outputClosed_ : errorClosed_;
    if (closed)
        return;
    closed = true;
    dispatchSimpleEvent(core()->internStringLatin1(outputType(isOutput, "standardOutputClose", "standardErrorClose")), false, false);
}

void NativeProcessObject::onStreamIoError(bool isOutput)
{
    dispatchIOErrorEvent(core()->internStringLatin1(outputType(isOutput, "standardOutputIoError", "standardErrorIoError")), false,
                         false, 0, nullptr);
}

void NativeProcessObject::waitForReader()
{
    if (reader_)
        reader_->join();
}

void NativeProcessObject::releaseReader()
{
    if (reader_) {
        ProcessReaderTask* reader = reader_;
        reader_ = nullptr;
        reader->release();
    }
}

void NativeProcessObject::detach()
{
    if (process_)
        process_->detach();
    waitForReader();
    reader_ = nullptr;
}

void NativeProcessObject::onExit(bool valid, double code)
{
    closeInput();
    waitForReader();
    releaseReader();
    process_.reset();
    running_ = false;

    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    auto* qvm = playerCore();
    vm::TryFrame frame(qvm);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::ClassClosure* eventClass = toplevel->playerClass(kExitEventClassId);
        vm::Atom eventArguments[] = {eventClass->toAtom(), qvm->internStringLatin1("exit")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                                     qvm->doubleToAtom(code)};
        const vm::Atom event = eventClass->construct(valid ? 4 : 3, eventArguments);
        dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(event)));
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        qvm->reportUncaughtError(qvm->currentException, toplevel);
    }
}

} // namespace api
