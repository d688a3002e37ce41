#include "api/natives/system/NativeProcessObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/system/ProcessReaderTask.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "platform/ios/process/DataInputBuffer.h"
#include "platform/ios/process/OSXProcess.h"
#include "platform/ios/process/TaskHandler.h"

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
// Pinned id of the player API block (ClassIds.table).
constexpr int32_t kExitEventClassId = 635;

const char* outputType(bool isOutput, const char* output, const char* error)
{
    return isOutput ? output : error;
}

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
