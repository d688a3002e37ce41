// A dying error drops the counts of its message and name: what only they held is freed by its count
// at the next reap, and errors that die in one collection with their classes, vtables and table
// storage release what they counted there too.

#include "BuiltinFixture.h"

#include "BuiltinBlock.h"

#include "vm/core/String.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/ZeroCountTable.h"

#include <cstring>
#include <string>

namespace builtintest {

namespace {

using ClassId = vm::BuiltinBlock::ClassId;

class ErrorSlotsTest : public BuiltinTest {
protected:
    // An Error whose declared message slot holds a 1 MB ByteArray; nothing else holds either. The
    // answer is a weak reference to the ByteArray.
    __attribute__((noinline)) gc::GCWeakRef* dropErrorHoldingBytes()
    {
        vm::Atom bytes = construct(ClassId::ByteArray, {});
        toplevel->setPublicProperty(bytes, core->internConstantString("length"), integer(1 << 20));
        vm::Atom error = construct(ClassId::Error, {bytes});
        gc::GCWeakRef* weak = collector->weakRefFor(vm::atomPointer(bytes));
        EXPECT_EQ(get(error, "message"), bytes);
        return weak;
    }

    // Errors of a toplevel of their own, which dies with them: each counts the kept string in its
    // message and has dynamic properties enough to move its table out of the object. An array of
    // that toplevel holds them until the toplevel goes.
    __attribute__((noinline)) void dropToplevelHolding(vm::Atom kept, int objects)
    {
        struct Held {
            vm::Toplevel* toplevel;
            vm::Atom array;
        } held {vm::ScriptLoader::createToplevel(core, nullptr), vm::kUndefinedAtom};
        gc::GCRoot root(collector, &held, sizeof(held));
        vm::ClassClosure* arrayClass = held.toplevel->getClass(vm::kClassArray);
        vm::Atom none[1] = {arrayClass->toAtom()};
        held.array = arrayClass->construct(0, none);
        vm::ClassClosure* errorClass = held.toplevel->getClass(vm::kClassError);
        for (int i = 0; i < objects; ++i) {
            vm::Atom argv[2] = {errorClass->toAtom(), kept};
            vm::Atom error = errorClass->construct(1, argv);
            for (int p = 0; p < 12; ++p) {
                std::string name = "p" + std::to_string(p);
                held.toplevel->setPublicProperty(error, core->internConstantString(name.c_str()), integer(p));
            }
            // Each counts itself and the array, which counts it back: only the collection finds them dead.
            held.toplevel->setPublicProperty(error, core->internConstantString("self"), error);
            held.toplevel->setPublicProperty(error, core->internConstantString("next"), held.array);
            held.toplevel->setPublicProperty(held.array, core->internConstantString(std::to_string(i).c_str()), error);
        }
    }

};

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace

TEST_F(ErrorSlotsTest, WhatOnlyAnErrorsMessageHeldIsFreedAtTheNextReap)
{
    const uint32_t sweeps = collector->sweepCount();
    gc::GCWeakRef* bytes = dropErrorHoldingBytes();
    clobberStack();
    // Without the stack scan nothing but counts keeps the two alive.
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(bytes->target(), nullptr);
#ifndef RAVELMOOR_GC_STRESS
    EXPECT_EQ(collector->sweepCount(), sweeps) << "freed by a collection, not by its count";
#else
    (void)sweeps;
#endif
}

// The same under a collector that collects at every allocation, as well as under the default one.
namespace {
class ErrorSlotsCollectionTest : public ErrorSlotsTest, public ::testing::WithParamInterface<int32_t> {
protected:
    ErrorSlotsCollectionTest() { collectorSettings.mode = GetParam(); }
};
} // namespace

TEST_P(ErrorSlotsCollectionTest, ErrorsDyingWithTheirClassesAndVTablesDropWhatTheyCounted)
{
    // Each object counts it 13 times: few enough objects that the count does not stick.
    constexpr int kObjects = 8;
    // Made, not interned: a constant string's count may stick.
    vm::String* kept = core->newStringLatin1("kept by a root");
    gc::GCRoot root(collector, &kept, sizeof(kept));
    kept->incrementRef();
    const uint32_t before = kept->refCount();
    dropToplevelHolding(kept->toAtom(), kObjects);
    ASSERT_FALSE(kept->isSticky());
    clobberStack();
    // The first collection runs the destructors after its pause too; the second shows that a dead
    // object's count dropped there left nothing for a reap to free twice.
    for (int i = 0; i < 2; ++i)
        collector->collect(true, true);
    EXPECT_EQ(kept->refCount(), before);
    EXPECT_EQ(text(kept->toAtom()), "kept by a root");
    kept->decrementRef();
}

INSTANTIATE_TEST_SUITE_P(Collectors, ErrorSlotsCollectionTest,
                         ::testing::Values(gc::CollectorSettings::kIncremental, gc::CollectorSettings::kGreedy),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == gc::CollectorSettings::kGreedy ? "AtEveryAllocation" : "Default";
                         });

} // namespace builtintest
