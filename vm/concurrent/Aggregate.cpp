#include "vm/concurrent/Aggregate.h"

#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateFactory.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SafepointTask.h"
#include "vm/concurrent/VMThread.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <atomic>

namespace vm {

namespace {

constexpr int32_t kInterruptTimeout = 1;
constexpr int32_t kInterruptTerminate = 2;

} // namespace

Aggregate::Aggregate(IsolateFactory* factory) : factory_(factory) {}

Aggregate::~Aggregate()
{
    for (auto& [id, thread] : threads_)
        delete thread;
}

Aggregate* Aggregate::createWithPrimordial(IsolateFactory* factory, VMCore* core)
{
    auto* aggregate = new Aggregate(factory);
    FixedHeapRef<Aggregate> hold(aggregate);
    Isolate* primordial = aggregate->newIsolate(nullptr);
    aggregate->attachCore(core, primordial);
    aggregate->setState(primordial, Isolate::kRunning);
    aggregate->incRef();
    return aggregate;
}

int32_t Aggregate::allocateId()
{
    if (!idsWrapped_ && nextId_ != kLastId)
        return nextId_++;
    idsWrapped_ = true;
    if (nextId_ == kLastId)
        nextId_ = 1;
    MonitorLocker hold(tableLock_);
    while (isolates_.count(nextId_))
        nextId_ = nextId_ == kLastId - 1 ? 1 : nextId_ + 1;
    return nextId_++;
}

void Aggregate::setNextId(int32_t next)
{
    MonitorLocker hold(registry_);
    nextId_ = next;
}

Isolate* Aggregate::newIsolate(Isolate* parent)
{
    MonitorLocker hold(registry_);
    if (closing_)
        return nullptr;
    int32_t id = allocateId();
    Isolate* isolate = factory_->createIsolate(id, parent ? parent->id() : 0, this);
    {
        MonitorLocker table(tableLock_);
        isolates_.emplace(id, FixedHeapRef<Isolate>(isolate));
    }
    if (!parent)
        primordialId_ = id;
    ++activeCount_;
    return isolate;
}

void Aggregate::attachCore(VMCore* core, Isolate* isolate)
{
    {
        MonitorLocker hold(registry_);
        isolate->setCore(core);
    }
    core->isolateLink = new IsolateLink(core, isolate);
}

void Aggregate::detachCore(Isolate* isolate)
{
    VMCore* core;
    {
        // Cleared before the core can go, so that terminate never reaches
        // a core being torn down.
        MonitorLocker hold(registry_);
        core = isolate->core();
        isolate->setCore(nullptr);
    }
    if (core) {
        IsolateLink* link = core->isolateLink;
        core->isolateLink = nullptr;
        delete link;
    }
}

void Aggregate::retireIsolate(Isolate* isolate)
{
    MonitorLocker hold(registry_);
    int32_t state = isolate->stateUnlocked();
    if (state != Isolate::kFailed && state != Isolate::kException)
        setState(isolate, Isolate::kTerminated);
    isolate->stopAndWake();
    isolate->setCore(nullptr);
}

void Aggregate::releaseActive()
{
    --activeCount_;
    registry_.broadcast();
}

void Aggregate::setState(Isolate* isolate, int32_t state)
{
    MonitorLocker hold(registry_);
    int32_t old = isolate->state_.exchange(state);
    switch (state) {
    case Isolate::kFinishing:
        if (old != Isolate::kFinishing) {
            isolate->interrupt();
            isolate->onTerminate();
        }
        break;
    case Isolate::kTerminated:
        isolate->interrupt();
        releaseActive();
        break;
    case Isolate::kFailed:
        isolate->failed_.store(true);
        releaseActive();
        break;
    case Isolate::kException:
        isolate->interrupt();
        isolate->onTerminate();
        releaseActive();
        break;
    default:
        break;
    }
    isolate->stateChanged(state);
}

int32_t Aggregate::getState(Isolate* isolate)
{
    MonitorLocker hold(registry_);
    return isolate->stateUnlocked();
}

int32_t Aggregate::primordialId()
{
    MonitorLocker hold(registry_);
    return primordialId_;
}

FixedHeapRef<Isolate> Aggregate::getIsolate(int32_t id)
{
    MonitorLocker hold(tableLock_);
    auto found = isolates_.find(id);
    return found == isolates_.end() ? FixedHeapRef<Isolate>() : found->second;
}

std::vector<FixedHeapRef<Isolate>> Aggregate::runningIsolates()
{
    MonitorLocker hold(registry_);
    MonitorLocker table(tableLock_);
    std::vector<FixedHeapRef<Isolate>> running;
    for (auto& [id, isolate] : isolates_)
        if (isolate->stateUnlocked() == Isolate::kRunning)
            running.push_back(isolate);
    return running;
}

bool Aggregate::spawn(Isolate* isolate)
{
    MonitorLocker hold(registry_);
    auto* thread = new VMThread(isolate);
    isolate->incRef();
    if (thread->start()) {
        setState(isolate, Isolate::kCanStart);
        MonitorLocker threads(threadLock_);
        threads_[isolate->id()] = thread;
        return true;
    }
    isolate->decRef();
    setState(isolate, Isolate::kFailed);
    delete thread;
    return false;
}

bool Aggregate::terminate(int32_t id, Toplevel* toplevel)
{
    FixedHeapRef<Isolate> isolate;
    {
        MonitorLocker hold(registry_);
        isolate = getIsolate(id);
        if (!isolate)
            return false;
        int32_t state = isolate->stateUnlocked();
        if (state >= Isolate::kCanStart && state <= Isolate::kRunning && !isolate->isInterrupted())
            setState(isolate.get(), Isolate::kFinishing);
        state = isolate->stateUnlocked();
        if (state >= Isolate::kStarting) {
            MonitorLocker table(tableLock_);
            for (auto& [otherId, other] : isolates_)
                if (other->parentId() == id)
                    other->setParentId(0);
            isolates_.erase(id);
        }
        if (state < Isolate::kStarting || state > Isolate::kFinishing)
            return false;
        VMCore* core = isolate->core();
        if (core != toplevel->core()) {
            if (core) {
                core->requestInterrupt(kInterruptTerminate);
                std::atomic_thread_fence(std::memory_order_seq_cst);
            }
            isolate->stopAndWake();
            return true;
        }
    }
    // The caller terminated itself.
    throwTerminated(toplevel);
}

bool Aggregate::finish(Isolate* isolate)
{
    MonitorLocker hold(registry_);
    int32_t state = isolate->stateUnlocked();
    if (state < Isolate::kCanStart || state > Isolate::kRunning || isolate->isInterrupted())
        return false;
    setState(isolate, Isolate::kFinishing);
    return true;
}

void Aggregate::requestCloseAll()
{
    MonitorLocker hold(registry_);
    closing_ = true;
    MonitorLocker table(tableLock_);
    for (auto& [id, isolate] : isolates_) {
        if (isolate->isInterrupted())
            continue;
        int32_t state = isolate->stateUnlocked();
        if (state == Isolate::kNew || state == Isolate::kCanStart) {
            setState(isolate.get(), Isolate::kTerminated);
        } else if (state >= Isolate::kStarting && state <= Isolate::kTerminated) {
            if (VMCore* core = isolate->core())
                core->requestInterrupt(kInterruptTerminate);
            if (!isolate->isInterrupted())
                setState(isolate.get(), Isolate::kFinishing);
        }
    }
    for (auto& [id, isolate] : isolates_)
        isolate->stopAndWake();
}

void Aggregate::waitForAll()
{
    std::map<int32_t, FixedHeapRef<Isolate>> isolates;
    {
        MonitorLocker hold(registry_);
        while (activeCount_ > 0)
            registry_.wait();
        MonitorLocker table(tableLock_);
        isolates.swap(isolates_);
    }
    isolates.clear();
    std::map<int32_t, VMThread*> threads;
    {
        MonitorLocker hold(threadLock_);
        threads.swap(threads_);
    }
    for (auto& [id, thread] : threads) {
        thread->join();
        delete thread;
    }
}

void Aggregate::forgetThread(int32_t id)
{
    VMThread* thread = nullptr;
    {
        MonitorLocker hold(threadLock_);
        auto found = threads_.find(id);
        if (found == threads_.end() || found->second->isCallingThread())
            return;
        thread = found->second;
        threads_.erase(found);
    }
    thread->join();
    delete thread;
}

void Aggregate::runSafepointTask(SafepointTask& task)
{
    MonitorLocker hold(tableLock_);
    safepoints_.requestSafepoint(task);
}

void Aggregate::refreshDomainMemory()
{
    // Under the table lock of the running task; the others are parked, so
    // their states and links hold still.
    MonitorLocker hold(tableLock_);
    for (auto& [id, isolate] : isolates_) {
        VMCore* core = isolate->core();
        if (isolate->stateUnlocked() == Isolate::kRunning && core && core->isolateLink)
            core->isolateLink->refreshDomainMemory();
    }
}

void Aggregate::throwTerminated(Toplevel* toplevel)
{
    VMCore* core = toplevel->core();
    String* message = core->formatErrorMessage(kErrorTerminated);
    Atom value = message->toAtom();
    if (ClassClosure* errorClass = toplevel->classIfCreated(kClassError)) {
        Atom arguments[3] = {errorClass->toAtom(), message->toAtom(), core->intToAtom(kErrorTerminated)};
        value = errorClass->construct(2, arguments);
    }
    Exception* exception = Exception::create(core, value);
    exception->flags |= Exception::kUncatchable | Exception::kNoTelemetry;
    core->throwException(exception);
}

void Aggregate::throwInterruption(Toplevel* toplevel)
{
    VMCore* core = toplevel->core();
    if (core->interruptRequest.load() == kInterruptTimeout) {
        core->clearInterruptRequest();
        core->interrupt(toplevel, kInterruptTimeout);
    }
    throwTerminated(toplevel);
}

} // namespace vm
