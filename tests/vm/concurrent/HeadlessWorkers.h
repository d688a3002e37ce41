#pragma once

#include "vm/core/VMCore.h"

#include "gc/GC.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateFactory.h"
#include "vm/concurrent/RecursiveMonitor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vm {
class SafepointScope;
class WaitQueue;
class Toplevel;
}

namespace vmtest {
class HeapSession;
}

namespace concurrenttest {

// Stands in for the player's core: the pure operations of the embedder.
// A builtin core boots from the builtin block and runs its compiled bodies.
class WorkerCore : public vm::VMCore {
public:
    WorkerCore(gc::GC* collector, bool builtin) : vm::VMCore(collector, 0), builtin_(builtin) {}

    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return vm::VMCore::kApiVersionCount - 1; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t kind) override
    {
        throwErrorOfType(vm::BuiltinErrorClass::Error, kind == 2 ? 1503 : 1502);
    }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
    vm::ExecutionManager* createExecutionManager(int32_t embedderWord) override;
    void loadBuiltinBlock() override;

private:
    bool builtin_;
};

// A player's worth of VM on the calling thread: a collector entered by the
// thread, a core and a toplevel, over the builtin block or without one.
class CoreWorld {
public:
    explicit CoreWorld(bool builtin = false);
    ~CoreWorld();
    CoreWorld(const CoreWorld&) = delete;
    CoreWorld& operator=(const CoreWorld&) = delete;

    // The text of the script error raised by work, empty when none.
    std::string errorOf(const std::function<void()>& work);
    std::string text(vm::Atom value);
    vm::String* str(const char* text);
    // Takes a pending interrupt as the interpreter does between instructions.
    void poll();

    gc::GC* collector = nullptr;
    WorkerCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;

private:
    struct Roots;

    Roots* roots_ = nullptr;
    vmtest::HeapSession* session_ = nullptr;
};

class Workers;

// Until n threads are blocked in the queue (a new waiter wakes the queue).
bool waitForWaiters(vm::WaitQueue& queue, int32_t n);

// What a worker's movie does, with the worker's world and isolate.
using WorkerBody = std::function<void(CoreWorld& world, vm::Isolate* isolate)>;

// The embedder's isolate: doRun stands in for the player's worker life
// (player, core, toplevel, running its movie); the movie is the body named
// by the code bytes.
class TestIsolate : public vm::Isolate {
public:
    TestIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate, Workers* workers);
    void doRun() override;
    void stateChanged(int32_t state) override;
    void setRequestedSandbox(int32_t type) override { requestedSandbox = type; }

    int32_t requestedSandbox = 0;

private:
    Workers* workers_;
};

// The headless embedder: the main world with the primordial isolate,
// registered bodies, and a log of state changes that tests wait on.
class Workers : public vm::IsolateFactory {
public:
    explicit Workers(bool builtin = false);
    ~Workers();

    vm::Isolate* createIsolate(int32_t id, int32_t parentId, vm::Aggregate* aggregate) override;

    // A new worker of the primordial isolate that will run the body.
    vm::Isolate* createWorker(WorkerBody body);
    vm::Isolate* startWorker(WorkerBody body);

    // Waits (safepoint-aware; a generous guard only) until the isolate's
    // state is at least the given one; false on the guard.
    bool waitForState(vm::Isolate* isolate, int32_t state);
    // Waits until the predicate holds; re-checked whenever a worker signals
    // or a state is logged. The predicate runs under the log's lock and must
    // not call into the aggregate.
    bool waitUntil(const std::function<bool()>& predicate);
    void signal();
    std::vector<int32_t> statesOf(int32_t id);

    WorkerBody bodyFor(const std::vector<uint8_t>& code);

    const bool builtin;
    CoreWorld main;
    vm::Aggregate* aggregate = nullptr;
    vm::Isolate* primordial = nullptr;

private:
    friend class TestIsolate;

    vm::RecursiveMonitor log_;
    std::vector<std::pair<int32_t, int32_t>> states_;
    std::vector<WorkerBody> bodies_;
    std::unique_ptr<vm::SafepointScope> mainRecord_;
    // Tests keep plain pointers to the workers they made.
    std::vector<vm::FixedHeapRef<vm::Isolate>> made_;
};

} // namespace concurrenttest
