#include "HeadlessWorkers.h"

#include "BuiltinBlock.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/ConcurrentMemory.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/MutexObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

using namespace vm;
using concurrenttest::CoreWorld;

namespace {

// Mutex and Condition as script code sees them: made by their class
// objects from the builtin block and called by name.
class MutexScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(main().toplevel, nullptr) << "the builtin block did not boot"; }
    CoreWorld& main() { return workers.main; }

    static Atom construct(CoreWorld& world, int32_t classId, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {kUndefinedAtom};
        argv.insert(argv.end(), args);
        ClassClosure* c = world.toplevel->getClass(classId);
        argv[0] = c->toAtom();
        return c->construct(int32_t(args.size()), argv.data());
    }
    static Atom call(CoreWorld& world, Atom object, const char* name, std::initializer_list<Atom> args = {})
    {
        Toplevel* toplevel = world.toplevel;
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        Multiname multiname;
        toplevel->publicName(world.core->internConstantString(name), multiname);
        VTable* vtable = toplevel->vtableOfAtom(object);
        return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), &multiname));
    }
    static Atom get(CoreWorld& world, Atom object, const char* name)
    {
        return world.toplevel->getPublicProperty(object, world.core->internConstantString(name));
    }
    Atom newMutex() { return construct(main(), BuiltinBlock::ClassId::Mutex, {}); }

    concurrenttest::Workers workers {true};
};

TEST_F(MutexScriptTest, LockHoldsCountAndUnlockWithoutLockIsRefused)
{
    CoreWorld& w = main();
    EXPECT_EQ(get(w, w.toplevel->getClass(BuiltinBlock::ClassId::Mutex)->toAtom(), "isSupported"), kTrueAtom);
    Atom mutex = newMutex();
    call(w, mutex, "lock");
    call(w, mutex, "lock");
    EXPECT_EQ(call(w, mutex, "tryLock"), kTrueAtom);
    for (int n = 0; n < 3; ++n)
        call(w, mutex, "unlock");
    EXPECT_EQ(w.errorOf([&] { call(w, mutex, "unlock"); }), "Error: Error #1514");
    ClassClosure* illegalOperation = w.toplevel->getClass(BuiltinBlock::ClassId::IllegalOperationError);
    EXPECT_TRUE(illegalOperation->isType(w.core->currentException->value));
}

TEST_F(MutexScriptTest, ConditionErrorsAndZeroWaits)
{
    CoreWorld& w = main();
    Atom mutex = newMutex();
    EXPECT_EQ(w.errorOf([&] { construct(w, BuiltinBlock::ClassId::Condition, {kNullObjectAtom}); }),
              "TypeError: Error #2007");
    Atom condition = construct(w, BuiltinBlock::ClassId::Condition, {mutex});
    EXPECT_EQ(get(w, condition, "mutex"), mutex);
    EXPECT_EQ(w.errorOf([&] { call(w, condition, "notify"); }), "Error: Error #1516");
    EXPECT_EQ(w.errorOf([&] { call(w, condition, "notifyAll"); }), "Error: Error #1517");
    EXPECT_EQ(w.errorOf([&] { call(w, condition, "wait"); }), "Error: Error #1518");
    EXPECT_EQ(w.errorOf([&] { call(w, condition, "wait", {w.core->intToAtom(-2)}); }), "ArgumentError: Error #1515");
    call(w, mutex, "lock");
    // A zero wait gives the mutex up, takes it back and reports the time out;
    // NaN waits like zero.
    EXPECT_EQ(call(w, condition, "wait", {w.core->intToAtom(0)}), kTrueAtom);
    EXPECT_EQ(call(w, condition, "wait", {w.core->allocDouble(std::numeric_limits<double>::quiet_NaN())}), kTrueAtom);
    call(w, condition, "notify");
    call(w, mutex, "unlock");
}

TEST_F(MutexScriptTest, AMutexSentToAWorkerAndBackIsTheSameObject)
{
    CoreWorld& w = main();
    Atom mutex = newMutex();
    Atom condition = construct(w, BuiltinBlock::ClassId::Condition, {mutex});
    Isolate* self = workers.primordial;
    self->setSharedProperty(w.toplevel, w.str("mutex"), mutex);
    self->setSharedProperty(w.toplevel, w.str("condition"), condition);
    self->setSharedProperty(w.toplevel, w.str("plain"), w.str("text")->toAtom());
    bool sameTwice = false;
    bool conditionFindsItsMutex = false;
    std::atomic<int> phase {0};
    Isolate* worker = workers.startWorker([&](CoreWorld& world, Isolate* isolate) {
        Atom first = self->getSharedProperty(world.toplevel, world.str("mutex"));
        Atom second = self->getSharedProperty(world.toplevel, world.str("mutex"));
        sameTwice = first == second;
        Atom received = self->getSharedProperty(world.toplevel, world.str("condition"));
        conditionFindsItsMutex = get(world, received, "mutex") == first;
        call(world, first, "lock");
        isolate->setSharedProperty(world.toplevel, world.str("back"), first);
        call(world, first, "unlock");
        // A worker's shared properties go with it.
        phase.store(1);
        workers.signal();
        while (phase.load() < 2)
            world.poll();
    });
    ASSERT_TRUE(workers.waitUntil([&] { return phase.load() == 1; }));
    EXPECT_TRUE(sameTwice);
    EXPECT_TRUE(conditionFindsItsMutex);
    EXPECT_EQ(worker->getSharedProperty(w.toplevel, w.str("back")), mutex);
    phase.store(2);
    ASSERT_TRUE(workers.waitForState(worker, Isolate::kTerminated));
    EXPECT_EQ(w.text(self->getSharedProperty(w.toplevel, w.str("plain"))), "text");
}

TEST_F(MutexScriptTest, EveryReadOfASharedObjectPropertyIsAFreshCopy)
{
    CoreWorld& w = main();
    Atom object = construct(w, BuiltinBlock::ClassId::Object, {});
    w.toplevel->setPublicProperty(object, w.str("a"), w.core->intToAtom(5));
    Isolate* self = workers.primordial;
    self->setSharedProperty(w.toplevel, w.str("object"), object);
    Atom first = self->getSharedProperty(w.toplevel, w.str("object"));
    Atom second = self->getSharedProperty(w.toplevel, w.str("object"));
    EXPECT_NE(first, second);
    EXPECT_NE(first, object);
    EXPECT_EQ(get(w, first, "a"), w.core->intToAtom(5));
    EXPECT_EQ(get(w, second, "a"), w.core->intToAtom(5));
}

TEST_F(MutexScriptTest, CompareAndSwapOnDomainMemory)
{
    CoreWorld& w = main();
    DomainEnv* env = w.toplevel->currentDomainEnv();
    ASSERT_NE(env, nullptr);
    ByteArray memory(w.toplevel);
    memory.setLength(4096);
    ASSERT_TRUE(memory.addSubscriber(env));
    VMObject* global = w.toplevel->mainScriptEnv()->global();
    EXPECT_EQ(w.errorOf([&] { ConcurrentMemory::casi32(global, 2, 0, 1); }), "RangeError: Error #1506");
    EXPECT_EQ(w.errorOf([&] { ConcurrentMemory::casi32(global, 4096, 0, 1); }), "RangeError: Error #1506");
    EXPECT_EQ(ConcurrentMemory::casi32(global, 4092, 0, 7), 0);
    EXPECT_EQ(ConcurrentMemory::casi32(global, 4092, 0, 9), 7);
    EXPECT_EQ(memory.data()[4092], 7);
    ConcurrentMemory::mfence(global);
    EXPECT_TRUE(memory.removeSubscriber(env));
    env->setMemory(nullptr, 0);
}

} // namespace
