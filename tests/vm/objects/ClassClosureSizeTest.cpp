#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Shape has three instance methods (area, the name getter taking none, the name setter taking one)
// and no class methods; Square overrides area and the getter and inherits the setter.
class ClassClosureSizeTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        parseBuiltin({});
    }

    ClassClosure* classWith(uint32_t classId, VTable* instanceBase)
    {
        Traits* classTraits = pool->classAt(classId);
        classTraits->resolve(true);
        Traits* instanceTraits = classTraits->instanceTraits();
        instanceTraits->resolve(true);
        VTable* classVTable = VTable::create(classTraits, nullptr, toplevel);
        classVTable->setInstanceVTable(VTable::create(instanceTraits, instanceBase, toplevel));
        return ClassClosure::createGeneric(classVTable, nullptr);
    }

    static uint64_t objectSize(ClassClosure* c) { return c->VMObject::bytesUsed(); }
};

TEST_F(ClassClosureSizeTest, ClassObjectCountsBothVTablesAndTheirOwnMethods)
{
    ClassClosure* shape = classWith(TestbuiltinBlock::ClassId::Shape, nullptr);
    // class vtable 136; instance vtable 136 + 3 slots * 8 + methods 112 + 112 + (112 + 16).
    EXPECT_EQ(shape->bytesUsed(), objectSize(shape) + 136 + 136 + 24 + 352);

    // The setter Square shares with Shape's instance vtable is charged there, not here.
    ClassClosure* square = classWith(TestbuiltinBlock::ClassId::Square, shape->instanceVTable());
    EXPECT_EQ(square->bytesUsed(), objectSize(square) + 136 + 136 + 24 + 224);
    // Without a base vtable every method counts.
    ClassClosure* alone = classWith(TestbuiltinBlock::ClassId::Square, nullptr);
    EXPECT_EQ(alone->bytesUsed(), objectSize(alone) + 136 + 136 + 24 + 352);
}

TEST_F(ClassClosureSizeTest, ByteCodeBodyAddsItsCodeLength)
{
    ClassClosure* shape = classWith(TestbuiltinBlock::ClassId::Shape, nullptr);
    uint64_t compiled = shape->bytesUsed();
    // The body header: max stack, locals, initial and maximal scope depth, then a code length of 300.
    static const uint8_t header[] = {1, 1, 0, 1, 0xAC, 0x02};
    TraitsBindings* bindings = shape->instanceTraits()->getBindings();
    MethodInfo* area = bindings->method(TraitsBindings::idOf(bindings->findByName(core->internConstantString("area"))));
    ASSERT_NE(area, nullptr);
    area->setBodyPosition(header);
    EXPECT_EQ(shape->bytesUsed(), compiled + 300);
}

} // namespace
