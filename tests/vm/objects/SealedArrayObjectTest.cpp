#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"
#include "vm/objects/SealedArrayObject.h"
#include "vm/types/VTable.h"

using namespace vm;

namespace {

// Sealed arrays laid out over the test block's (sealed) Shape class, plain arrays over Array.
class SealedArrayObjectTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))}, {Id::Shape, uint16_t(sizeof(SealedArrayObject))}});
        sealedVTable = instanceVTable(Id::Shape);
        arrayVTable = instanceVTable(Id::Array);
        toplevel->recordBuiltinClass(kClassArray, makeClass(Id::Array, ArrayClass::create));
    }
    VTable* sealedVTable = nullptr;
    VTable* arrayVTable = nullptr;
};

TEST_F(SealedArrayObjectTest, NothingCanBeAdded)
{
    void* memory = VMObject::allocate(collector, sizeof(SealedArrayObject), sealedVTable->traits());
    SealedArrayObject* sealed = ::new (memory) SealedArrayObject(sealedVTable, nullptr);
    EXPECT_NE(errorOf([&] { sealed->setUintProperty(0, core->intToAtom(1)); }).find("1056"), std::string::npos);
    EXPECT_FALSE(sealed->hasUintProperty(0));
    EXPECT_FALSE(sealed->delUintProperty(0));
    EXPECT_EQ(sealed->getUintProperty(12345678), kUndefinedAtom);
    sealed->setLength(5);
    EXPECT_EQ(sealed->getLength(), 0u);
    EXPECT_EQ(errorOf([&] { sealed->trySplice(0, 0, 0, sealed, 2); }), "");
    EXPECT_NE(errorOf([&] { sealed->trySplice(0, 0, 1, sealed, 2); }).find("1069"), std::string::npos);

    // With the switch set, sealed subclasses get plain arrays without a dense part.
    void* plainMemory = VMObject::allocate(collector, sizeof(ArrayObject), sealedVTable->traits());
    ArrayObject* plain = ::new (plainMemory) ArrayObject(sealedVTable, nullptr, 0u);
    EXPECT_TRUE(plain->isSealed());
    EXPECT_NE(errorOf([&] { plain->setUintProperty(0, core->intToAtom(1)); }).find("1056"), std::string::npos);
}

TEST_F(SealedArrayObjectTest, CopyOfTheDenseValues)
{
    Atom values[] = {core->intToAtom(1), kNullObjectAtom, core->newStringLatin1("x")->toAtom()};
    void* memory = VMObject::allocate(collector, sizeof(ArrayObject), arrayVTable->traits());
    ArrayObject* a = ::new (memory) ArrayObject(arrayVTable, nullptr, values, 3);
    Atom* copy = a->copyDenseValues();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], values[0]);
    EXPECT_EQ(copy[2], values[2]);
    a->setLength(0);
    EXPECT_EQ(a->copyDenseValues(), nullptr);
}

} // namespace
