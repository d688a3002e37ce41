#include "vm/concurrent/SafepointManager.h"

#include "vm/concurrent/SafepointRecord.h"
#include "vm/concurrent/SafepointTask.h"

#include "gc/RegisterSpill.h"

namespace vm {

namespace {

thread_local SafepointRecord* currentRecord = nullptr;

} // namespace

SafepointRecord* SafepointRecord::current()
{
    return currentRecord;
}

struct SafepointManager::SafeRegionCall {
    SafepointRecord* record;
    void (*block)(void*);
    void* argument;
};

void SafepointManager::arrived()
{
    std::lock_guard<std::mutex> hold(arrivalsMutex_);
    ++arrivalEpoch_;
    arrivals_.notify_all();
}

struct SafepointManager::ArrivalWait {
    SafepointManager* manager;
    uint64_t epoch;
};

void SafepointManager::waitForArrival(void* argument)
{
    auto* wait = static_cast<ArrivalWait*>(argument);
    SafepointManager* manager = wait->manager;
    std::unique_lock<std::mutex> hold(manager->arrivalsMutex_);
    manager->arrivals_.wait(hold, [&] { return manager->arrivalEpoch_ != wait->epoch; });
}

void* SafepointManager::safeRegionThunk(void* stackAddress, void* argument, gc::RegisterSpill&)
{
    auto* call = static_cast<SafeRegionCall*>(argument);
    SafepointRecord* record = call->record;
    SafepointManager* manager = record->manager;
    record->stackPosition.store(stackAddress);
    record->inSafeRegion.store(1);
    manager->arrived();
    call->block(call->argument);
    // Blocks here while a task runs.
    manager->monitor_.lockPlain();
    record->inSafeRegion.store(0);
    manager->monitor_.broadcast();
    manager->monitor_.unlock();
    manager->arrived();
    return nullptr;
}

void SafepointManager::blockInSafeRegion(void (*block)(void*), void* argument)
{
    SafepointRecord* record = currentRecord;
    if (!record || !record->manager || record->inSafeRegion.load()) {
        block(argument);
        return;
    }
    SafeRegionCall call {record, block, argument};
    gc::callWithSpilledRegisters(&SafepointManager::safeRegionThunk, &call);
}

void SafepointManager::awaitRunningTask()
{
    SafepointRecord* record = currentRecord;
    if (record && record->manager && record->manager->taskRunning())
        blockInSafeRegion(&SafepointManager::noBlock, nullptr);
}

void SafepointManager::enter(SafepointRecord* record)
{
    SafepointRecord* outer = currentRecord;
    if (outer) {
        outer->stackPosition.store(record);
        outer->inSafeRegion.store(1);
        if (outer->manager)
            outer->manager->arrived();
    }
    record->previous = outer;
    monitor_.lockPlain();
    record->listPrevious = nullptr;
    record->listNext = head_;
    if (head_)
        head_->listPrevious = record;
    head_ = record;
    record->manager = this;
    monitor_.broadcast();
    monitor_.unlock();
    currentRecord = record;
}

void SafepointManager::leave(SafepointRecord* record)
{
    monitor_.lock();
    if (record->listPrevious)
        record->listPrevious->listNext = record->listNext;
    else
        head_ = record->listNext;
    if (record->listNext)
        record->listNext->listPrevious = record->listPrevious;
    record->listPrevious = record->listNext = nullptr;
    record->manager = nullptr;
    monitor_.broadcast();
    monitor_.unlock();
    arrived();
    currentRecord = record->previous;
    SafepointRecord* outer = record->previous;
    if (outer && outer->manager) {
        SafepointManager* manager = outer->manager;
        manager->monitor_.lockPlain();
        outer->inSafeRegion.store(0);
        manager->monitor_.broadcast();
        manager->monitor_.unlock();
        manager->arrived();
    } else if (outer) {
        outer->inSafeRegion.store(0);
    }
}

bool SafepointManager::allInSafeRegions() const
{
    for (SafepointRecord* record = head_; record; record = record->listNext)
        if (!record->inSafeRegion.load())
            return false;
    return true;
}

void SafepointManager::requestSafepoint(SafepointTask& task)
{
    SafepointRecord* self = currentRecord;
    for (;;) {
        monitor_.lock();
        if (self)
            self->inSafeRegion.store(1);
        requester_.store(self ? self : reinterpret_cast<SafepointRecord*>(this));
        uint64_t epoch;
        {
            std::lock_guard<std::mutex> hold(arrivalsMutex_);
            epoch = arrivalEpoch_;
        }
        bool blocked = false;
        for (SafepointRecord* record = head_; record; record = record->listNext) {
            if ((self && record->owner == self->owner) || record->inSafeRegion.load() || !record->interruptWord)
                continue;
            int32_t expected = 0;
            if (record->interruptWord->compareExchange(expected, kSafepointRequest))
                continue;
            if (expected != kSafepointRequest) {
                blocked = true;
                break;
            }
        }
        if (blocked) {
            // Another interrupt is pending there; let it be taken first.
            requester_.store(nullptr);
            if (self)
                self->inSafeRegion.store(0);
            monitor_.unlock();
            ArrivalWait wait {this, epoch};
            blockInSafeRegion(&SafepointManager::waitForArrival, &wait);
            continue;
        }
        {
            std::unique_lock<std::mutex> hold(arrivalsMutex_);
            arrivals_.wait(hold, [&] { return allInSafeRegions(); });
        }
        if (self && self->interruptWord) {
            int32_t expected = kSafepointRequest;
            // A reason held back behind the request cleared here would otherwise wait for the next one.
            if (self->interruptWord->compareExchange(expected, 0) && self->heldInterruptWord) {
                int32_t none = 0;
                if (int32_t held = self->heldInterruptWord->exchange(0))
                    self->interruptWord->compareExchange(none, held);
            }
        }
        task.run();
        requester_.store(nullptr);
        if (self)
            self->inSafeRegion.store(0);
        monitor_.unlock();
        return;
    }
}

} // namespace vm
