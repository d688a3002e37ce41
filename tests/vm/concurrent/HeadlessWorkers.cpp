#include "HeadlessWorkers.h"

#include "vm/builtin/BuiltinLoader.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SafepointScope.h"
#include "vm/concurrent/WaitQueue.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "gc/CollectorSettings.h"
#include "gc/GCRoot.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vm;

namespace concurrenttest {

namespace {

constexpr int64_t kGuardMs = 30000;

} // namespace

bool waitForWaiters(WaitQueue& queue, int32_t n)
{
    int64_t deadline = RecursiveMonitor::nowMs() + kGuardMs;
    MonitorLocker hold(queue.monitor());
    for (;;) {
        int32_t count = 0;
        for (WaitNode* at = queue.head(); at; at = at->next)
            count += at->waiting ? 1 : 0;
        if (count >= n)
            return true;
        if (RecursiveMonitor::nowMs() >= deadline)
            return false;
        queue.monitor().waitUntil(deadline);
    }
}

vm::ExecutionManager* WorkerCore::createExecutionManager(int32_t embedderWord)
{
    if (builtin_)
        return new DefaultExecutionManager(this);
    return VMCore::createExecutionManager(embedderWord);
}

void WorkerCore::loadBuiltinBlock()
{
    if (builtin_)
        vm::loadBuiltinBlock(this);
}

// Keeps the toplevel alive: the world lives outside the collected heap.
struct CoreWorld::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*)) {}
    Toplevel* toplevel = nullptr;
    gc::GCRoot root;
};

CoreWorld::CoreWorld(bool builtin)
{
    session_ = new vmtest::HeapSession(gc::CollectorSettings());
    collector = session_->collector();
    core = new WorkerCore(collector, builtin);
    roots_ = new Roots(collector);
    std::string failed = errorOf([&] {
        core->initialize(0);
        roots_->toplevel = builtin ? ScriptLoader::createToplevel(core, nullptr) : Toplevel::create(core, nullptr);
    });
    EXPECT_EQ(failed, "");
    toplevel = roots_->toplevel;
}

CoreWorld::~CoreWorld()
{
    delete roots_;
    delete core;
    delete session_;
}

std::string CoreWorld::text(Atom value)
{
    return vmtest::textOf(core, value);
}

String* CoreWorld::str(const char* text)
{
    return core->newStringLatin1(text);
}

std::string CoreWorld::errorOf(const std::function<void()>& work)
{
    if (!vmtest::threwScriptError(core, work))
        return "";
    return text(core->currentException->value);
}

void CoreWorld::poll()
{
    if (core->interruptRequest.load() != 0)
        core->serviceInterrupt(toplevel, true);
}

TestIsolate::TestIsolate(int32_t id, int32_t parentId, Aggregate* aggregate, Workers* workers)
    : Isolate(id, parentId, aggregate), workers_(workers)
{
}

void TestIsolate::doRun()
{
    WorkerBody body = workers_->bodyFor(code());
    auto world = std::make_unique<CoreWorld>(workers_->builtin);
    aggregate()->attachCore(world->core, this);
    // The player's core moves a starting isolate on with its first toplevel.
    if (aggregate()->getState(this) == kStarting)
        aggregate()->setState(this, kRunning);
    {
        SafepointScope record(world->core);
        bool raised = !world->toplevel || vmtest::threwScriptError(world->core, [&] { body(*world, this); });
        if (raised && aggregate()->getState(this) < kFinishing)
            aggregate()->setState(this, kException);
    }
    aggregate()->detachCore(this);
    world.reset();
    aggregate()->retireIsolate(this);
    workers_->signal();
}

void TestIsolate::stateChanged(int32_t state)
{
    MonitorLocker hold(workers_->log_);
    workers_->states_.emplace_back(id(), state);
    workers_->log_.broadcast();
}

Workers::Workers(bool builtin) : builtin(builtin), main(builtin)
{
    aggregate = Aggregate::createWithPrimordial(this, main.core);
    primordial = IsolateLink::isolateOf(main.core);
    mainRecord_ = std::make_unique<SafepointScope>(main.core);
}

Workers::~Workers()
{
    aggregate->requestCloseAll();
    FixedHeapRef<Isolate> keep(primordial);
    mainRecord_.reset();
    aggregate->detachCore(primordial);
    aggregate->retireIsolate(primordial);
    aggregate->waitForAll();
    made_.clear();
    aggregate->decRef();
}

Isolate* Workers::createIsolate(int32_t id, int32_t parentId, Aggregate* owner)
{
    return new TestIsolate(id, parentId, owner, this);
}

Isolate* Workers::createWorker(WorkerBody body)
{
    Isolate* isolate = aggregate->newIsolate(primordial);
    if (!isolate)
        return nullptr;
    made_.emplace_back(isolate);
    uint32_t index;
    {
        MonitorLocker hold(log_);
        index = uint32_t(bodies_.size());
        bodies_.push_back(std::move(body));
    }
    isolate->setCode(reinterpret_cast<const uint8_t*>(&index), sizeof(index));
    return isolate;
}

Isolate* Workers::startWorker(WorkerBody body)
{
    Isolate* isolate = createWorker(std::move(body));
    aggregate->spawn(isolate);
    return isolate;
}

WorkerBody Workers::bodyFor(const std::vector<uint8_t>& code)
{
    uint32_t index = 0;
    std::memcpy(&index, code.data(), sizeof(index));
    MonitorLocker hold(log_);
    return bodies_.at(index);
}

bool Workers::waitUntil(const std::function<bool()>& predicate)
{
    int64_t deadline = RecursiveMonitor::nowMs() + kGuardMs;
    MonitorLocker hold(log_);
    while (!predicate()) {
        if (RecursiveMonitor::nowMs() >= deadline)
            return false;
        log_.waitUntil(deadline);
    }
    return true;
}

bool Workers::waitForState(Isolate* isolate, int32_t state)
{
    // The log, not the aggregate: state changes are logged under the
    // registry lock, which must not be taken inside the log's.
    int32_t id = isolate->id();
    return waitUntil([&] {
        for (auto& [isolateId, logged] : states_)
            if (isolateId == id && logged >= state)
                return true;
        return false;
    });
}

void Workers::signal()
{
    MonitorLocker hold(log_);
    log_.broadcast();
}

std::vector<int32_t> Workers::statesOf(int32_t id)
{
    MonitorLocker hold(log_);
    std::vector<int32_t> states;
    for (auto& [isolateId, state] : states_)
        if (isolateId == id)
            states.push_back(state);
    return states;
}

} // namespace concurrenttest
