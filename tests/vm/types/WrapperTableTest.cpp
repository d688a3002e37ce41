#include "../exec/InterpreterFixture.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/WrapperTable.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"

namespace exectest {

namespace {

class WrapperTableTest : public InterpreterTest {
protected:
    vm::VMObject* newObject() { return toplevel->objectClass()->newPlainInstance(); }
};

// Makes wrappers that nothing but the table refers to, out of the caller's frame (the collection
// that follows does not scan the stack).
__attribute__((noinline)) void registerLoose(vm::Toplevel* toplevel, vm::WrapperTable* table,
                                            const uint64_t* records, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        table->registerWrapper(&records[i], toplevel->objectClass()->newPlainInstance());
}

} // namespace

TEST_F(WrapperTableTest, OneWrapperPerRecordWhileItLives)
{
    struct {
        vm::WrapperTable* table;
        vm::VMObject* first;
        vm::VMObject* second;
    } held {vm::WrapperTable::create(toplevel), newObject(), newObject()};
    uint64_t records[2] = {};
    EXPECT_EQ(held.table->findWrapper(&records[0]), nullptr);
    EXPECT_EQ(held.table->registerWrapper(&records[0], held.first), held.first->toAtom());
    EXPECT_EQ(held.table->registerWrapper(&records[0], held.second), held.first->toAtom())
        << "the live wrapper stays";
    EXPECT_EQ(held.table->registerWrapper(&records[1], held.second), held.second->toAtom());
    collector->collect();
    EXPECT_EQ(held.table->findWrapper(&records[0]), held.first);
    EXPECT_EQ(held.table->findWrapper(&records[1]), held.second);
}

TEST_F(WrapperTableTest, TheToplevelKeepsOneTable)
{
    uint64_t record = 0;
    vm::VMObject* wrapper = newObject();
    vm::VMObject* other = newObject();
    EXPECT_EQ(toplevel->findWrapper(&record), nullptr);
    EXPECT_EQ(toplevel->registerWrapper(&record, wrapper), wrapper->toAtom());
    EXPECT_EQ(toplevel->registerWrapper(&record, other), wrapper->toAtom());
    EXPECT_EQ(toplevel->findWrapper(&record), wrapper);
}

TEST_F(WrapperTableTest, WrappersAreHeldWeakly)
{
    vm::WrapperTable* table = vm::WrapperTable::create(toplevel);
    gc::GCRoot root(collector, &table, sizeof table);
    static uint64_t records[64];
    registerLoose(toplevel, table, records, 64);
    collector->collect(false);
    int32_t alive = 0;
    for (const uint64_t& record : records)
        alive += table->findWrapper(&record) != nullptr;
    EXPECT_EQ(alive, 0);
    vm::VMObject* replacement = newObject();
    EXPECT_EQ(table->registerWrapper(&records[0], replacement), replacement->toAtom())
        << "a dead wrapper's record takes a new one";
}

} // namespace exectest
