#include "vm/concurrent/WorkerNatives.h"

#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {

constexpr int32_t kErrorAlreadyStarted = 1511;
constexpr int32_t kErrorStartFailed = 1512;
constexpr int32_t kErrorNotParent = 1521;
constexpr int32_t kErrorTerminatePrimordial = 3732;
constexpr int32_t kErrorNullArgument = 2007;

[[noreturn]] void throwIllegalWorkerOperation(Toplevel* toplevel, int32_t errorId)
{
    toplevel->throwError(int32_t(BuiltinErrorClass::IllegalOperationError), errorId);
}

} // namespace

Isolate* WorkerNatives::createWorker(Toplevel* toplevel, ByteArray* swf, bool giveAppPrivileges,
                                     bool privilegesAllowed)
{
    VMCore* core = toplevel->core();
    if (!swf)
        toplevel->throwTypeError(kErrorNullArgument, core->newConstantString("swf"));
    Isolate* parent = IsolateLink::isolateOf(core);
    if (!parent)
        return nullptr;
    Isolate* worker = parent->aggregate()->newIsolate(parent);
    if (worker)
        worker->setRequestedSandbox(giveAppPrivileges && privilegesAllowed ? kSandboxApplication
                                                                              : kSandboxLocalWithNetwork);
    return worker;
}

void WorkerNatives::start(Toplevel* toplevel, Isolate* worker, ByteArray* byteCode)
{
    if (!worker)
        return;
    Aggregate* aggregate = worker->aggregate();
    if (aggregate->getState(worker) != Isolate::kNew)
        throwIllegalWorkerOperation(toplevel, kErrorAlreadyStarted);
    Isolate* caller = IsolateLink::isolateOf(toplevel->core());
    if (!caller || worker->parentId() != caller->id())
        throwIllegalWorkerOperation(toplevel, kErrorNotParent);
    if (worker->failed())
        throwIllegalWorkerOperation(toplevel, kErrorStartFailed);
    if (byteCode)
        worker->setCode(byteCode->data(), byteCode->length());
    aggregate->spawn(worker);
}

bool WorkerNatives::terminate(Toplevel* toplevel, Isolate* worker)
{
    if (worker && worker->isPrimordial())
        throwIllegalWorkerOperation(toplevel, kErrorTerminatePrimordial);
    if (!worker)
        return false;
    return worker->aggregate()->terminate(worker->id(), toplevel);
}

String* WorkerNatives::state(Toplevel* toplevel, Isolate* worker)
{
    VMCore* core = toplevel->core();
    if (!worker)
        return core->constant(CoreString::WorkerAborted);
    switch (worker->aggregate()->getState(worker)) {
    case Isolate::kNew:
    case Isolate::kCanStart:
    case Isolate::kStarting:
        return core->constant(CoreString::WorkerNew);
    case Isolate::kRunning:
    case Isolate::kFinishing:
        return core->constant(CoreString::WorkerRunning);
    default:
        return core->constant(CoreString::WorkerTerminated);
    }
}

SharedChannel* WorkerNatives::createMessageChannel(Toplevel* toplevel, Isolate* sender, Isolate* receiver,
                                                   bool receiverGiven)
{
    if (!receiverGiven)
        toplevel->throwTypeError(kErrorNullArgument, toplevel->core()->newConstantString("receiver"));
    return new SharedChannel(sender ? sender->id() : 0, receiver ? receiver->id() : 0);
}

} // namespace vm
