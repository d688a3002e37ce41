#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/RecursiveMonitor.h"
#include "vm/concurrent/SafepointManager.h"
#include "vm/concurrent/ThreadSafeRefCounted.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vm {

class Isolate;
class IsolateFactory;
class SafepointTask;
class Toplevel;
class VMCore;
class VMThread;

// All isolates of the process: ids, the isolate table, the worker threads,
// the state machine, termination, and the safepoint manager that stops all
// isolates for work that must see every heap at rest.
//
// Lock order, outermost first: registry monitor -> table lock -> safepoint
// manager; registry -> property lock; registry -> interrupt lock -> a
// WaitQueue's monitor. Every lock is safepoint-aware.
class Aggregate : public ThreadSafeRefCounted {
public:
    static constexpr int32_t kLastId = 2147483647;
    static constexpr int32_t kErrorTerminated = 1513;

    // The factory must outlive the aggregate.
    explicit Aggregate(IsolateFactory* factory);
    ~Aggregate() override;

    // The aggregate of a main player's core: the primordial isolate is made,
    // attached to the core and running at once.
    static Aggregate* createWithPrimordial(IsolateFactory* factory, VMCore* core);

    // Null once closing. The table holds the new isolate.
    Isolate* newIsolate(Isolate* parent);
    void attachCore(VMCore* core, Isolate* isolate);
    void detachCore(Isolate* isolate);
    void retireIsolate(Isolate* isolate);
    bool spawn(Isolate* isolate);
    bool terminate(int32_t id, Toplevel* toplevel);
    // An isolate that has started and is not ending yet moves to finishing; false otherwise.
    bool finish(Isolate* isolate);
    void requestCloseAll();
    void waitForAll();
    void setState(Isolate* isolate, int32_t state);
    FixedHeapRef<Isolate> getIsolate(int32_t id);
    int32_t getState(Isolate* isolate);
    int32_t primordialId();
    // The isolates in state 4, in id order.
    std::vector<FixedHeapRef<Isolate>> runningIsolates();

    void runSafepointTask(SafepointTask& task);
    // From inside a safepoint task, after a shared storage changed length.
    void refreshDomainMemory();
    SafepointManager& safepointManager() { return safepoints_; }

    [[noreturn]] void throwTerminated(Toplevel* toplevel);
    // After a blocking wait ended because its isolate was interrupted.
    [[noreturn]] void throwInterruption(Toplevel* toplevel);

    // The wrap-around of ids is reached without making two billion isolates.
    void setNextId(int32_t next);

    // The calling isolate's thread joins and forgets the thread of an isolate.
    void forgetThread(int32_t id);

private:
    int32_t allocateId();
    void releaseActive();

    RecursiveMonitor registry_;
    int32_t nextId_ = 1;
    bool idsWrapped_ = false;
    IsolateFactory* factory_;
    RecursiveMonitor tableLock_;
    std::map<int32_t, FixedHeapRef<Isolate>> isolates_;
    int32_t primordialId_ = 0;
    int32_t activeCount_ = 0;
    SafepointManager safepoints_;
    bool closing_ = false;
    RecursiveMonitor threadLock_;
    std::map<int32_t, VMThread*> threads_;
};

} // namespace vm
