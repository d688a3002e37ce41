#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/objects/DoubleVectorClass.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorClass.h"
#include "vm/objects/ObjectVectorClass.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/ObjectVectorObject.h"
#include "vm/abc/PoolObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VectorClass.h"

#include <cmath>
#include <string>

using namespace vm;

namespace {

class TypedVectorTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Vector_int, uint16_t(sizeof(IntVectorObject))},
                      {Id::Vector_double, uint16_t(sizeof(DoubleVectorObject))},
                      {Id::Vector_object, uint16_t(sizeof(ObjectVectorObject))}});
        intClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_int, IntVectorClass::create));
        doubleClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_double, DoubleVectorClass::create));
        objectClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_object, ObjectVectorClass::create));
    }
    std::string show(TypedVectorObject* v)
    {
        std::string out;
        for (uint32_t i = 0; i < v->getLength(); ++i)
            out += (i ? "," : "") + text(v->getUintProperty(i));
        return out;
    }
    Atom str(const char* s) { return core->newStringLatin1(s)->toAtom(); }
    void setIndexSwitch(bool on)
    {
        uint16_t bit = uint16_t(1u << CompatibilityFlags::kVectorIndexRangeError);
        core->defaultCompatibility->word16 = on ? uint16_t(core->defaultCompatibility->word16 | bit)
                                                : uint16_t(core->defaultCompatibility->word16 & ~bit);
    }

    TypedVectorClass* intClass = nullptr;
    TypedVectorClass* doubleClass = nullptr;
    TypedVectorClass* objectClass = nullptr;
};

TEST_F(TypedVectorTest, ConstructionAndLengths)
{
    Atom argv[3] = {kUndefinedAtom, core->intToAtom(3), kFalseAtom};
    TypedVectorObject* ints = static_cast<TypedVectorObject*>(atomPointer(intClass->construct(1, argv)));
    EXPECT_EQ(show(ints), "0,0,0");
    TypedVectorObject* objects = objectClass->newVector(2);
    EXPECT_EQ(show(objects), "null,null");

    // A negative or huge length is refused before any storage is asked for.
    argv[1] = core->intToAtom(-1);
    EXPECT_NE(errorOf([&] { intClass->construct(1, argv); }).find("1005"), std::string::npos);
    EXPECT_NE(errorOf([&] { intClass->newVector(int64_t(1) << 31); }).find("1005"), std::string::npos);
    EXPECT_NE(errorOf([&] { ints->setLength(0xFFFFFFFFu); }).find("1005"), std::string::npos);
    EXPECT_EQ(ints->getLength(), 3u);
    Atom many[4] = {kUndefinedAtom, core->intToAtom(1), kTrueAtom, kTrueAtom};
    EXPECT_NE(errorOf([&] { intClass->construct(3, many); }).find("1063"), std::string::npos);
}

TEST_F(TypedVectorTest, WritesAndFixedVectors)
{
    TypedVectorObject* v = intClass->newVector(2);
    v->setUintProperty(2, core->doubleToAtom(1.7));
    EXPECT_EQ(show(v), "0,0,1");
    EXPECT_NE(errorOf([&] { v->setUintProperty(4, core->intToAtom(1)); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->getUintProperty(3); }).find("1125"), std::string::npos);
    v->setFixed(true);
    EXPECT_NE(errorOf([&] { v->setUintProperty(3, core->intToAtom(1)); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->setLength(3); }).find("1126"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->push(nullptr, 0); }).find("1126"), std::string::npos);
    v->setUintProperty(0, core->intToAtom(5));
    EXPECT_EQ(show(v), "5,0,1");
}

// One value at a time, integers and values that need converting, past several growths of the
// storage: each push answers the new length and keeps every earlier element.
TEST_F(TypedVectorTest, SinglePushesAppendAcrossGrowthAndAFixedVectorRefusesThem)
{
    for (TypedVectorClass* vectorClass : {intClass, doubleClass, objectClass}) {
        TypedVectorObject* v = vectorClass->newVector();
        std::string expected;
        for (int32_t i = 0; i < 100; ++i) {
            Atom value = i % 7 == 3 ? core->doubleToAtom(i) : i % 7 == 5 ? str(std::to_string(i).c_str())
                                                                          : core->intToAtom(i);
            ASSERT_EQ(v->push(&value, 1), uint32_t(i + 1));
            expected += (i ? "," : "") + std::to_string(i);
        }
        EXPECT_EQ(show(v), expected);
        v->setFixed(true);
        Atom one = core->intToAtom(1);
        EXPECT_NE(errorOf([&] { v->push(&one, 1); }).find("1126"), std::string::npos);
        EXPECT_EQ(v->getLength(), 100u);
    }
}

TEST_F(TypedVectorTest, NumericNames)
{
    TypedVectorObject* v = intClass->newVector(3);
    setIndexSwitch(false);
    EXPECT_NE(errorOf([&] { v->getAtomProperty(str("1.5")); }).find("1069"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->setAtomProperty(str("1.5"), kTrueAtom); }).find("1056"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->setAtomProperty(str("-1"), kTrueAtom); }).find("1056"), std::string::npos);
    setIndexSwitch(true);
    EXPECT_NE(errorOf([&] { v->getAtomProperty(str("1.5")); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->getAtomProperty(str("-1")); }).find("1125"), std::string::npos);
    uint32_t index = 0;
    EXPECT_EQ(v->classifyName(str("1e3"), index), TypedVectorObject::NameKind::Index);
    EXPECT_EQ(index, 1000u);
    EXPECT_EQ(v->classifyName(str("-0"), index), TypedVectorObject::NameKind::Index);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(v->classifyName(str("x1"), index), TypedVectorObject::NameKind::Other);
    EXPECT_FALSE(v->hasAtomProperty(str("1.5")));
    EXPECT_TRUE(v->hasAtomProperty(str("2")));
    EXPECT_FALSE(v->hasAtomProperty(str("3")));
}

TEST_F(TypedVectorTest, Natives)
{
    TypedVectorObject* doubles = doubleClass->newVector();
    EXPECT_EQ(doubles->pop(), core->intToAtom(0));
    EXPECT_EQ(objectClass->newVector()->pop(), kUndefinedAtom);

    TypedVectorObject* v = intClass->newVector();
    Atom values[] = {core->intToAtom(1), core->intToAtom(2), str("3")};
    EXPECT_EQ(v->push(values, 3), 3u);
    EXPECT_EQ(v->unshift(values, 1), 4u);
    EXPECT_EQ(show(v), "1,1,2,3");
    EXPECT_EQ(v->removeAt(-1), core->intToAtom(3));
    v->insertAt(100, core->intToAtom(9));
    EXPECT_EQ(show(v), "1,1,2,9");
    EXPECT_NE(errorOf([&] { v->removeAt(4); }).find("1125"), std::string::npos);
    EXPECT_EQ(v->shift(), core->intToAtom(1));
    v->reverse();
    EXPECT_EQ(show(v), "9,2,1");
    TypedVectorObject* other = intClass->newVector();
    other->push(values, 2);
    v->spliceHelper(1, 2, 1, other->toAtom(), 0);
    EXPECT_EQ(show(v), "9,1,2,1");
    v->spliceHelper(0, 0, 2, kNullObjectAtom, 0);
    EXPECT_EQ(show(v), "2,1");
}

TEST_F(TypedVectorTest, TypedHelpersOfCompiledCode)
{
    IntVectorObject* v = static_cast<IntVectorObject*>(intClass->newVector(2));
    v->set(2, 7);
    EXPECT_EQ(v->get(2), 7);
    EXPECT_EQ(v->getByNumber(2), 7);
    EXPECT_NE(errorOf([&] { v->get(-1); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->getUnsigned(3); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->set(4, 1); }).find("1125"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->getByNumber(3); }).find("1125"), std::string::npos);
    setIndexSwitch(false);
    EXPECT_NE(errorOf([&] { v->getByNumber(1.5); }).find("1069"), std::string::npos);
    EXPECT_NE(errorOf([&] { v->getByNumber(4294967295.0); }).find("1069"), std::string::npos);
    setIndexSwitch(true);
    EXPECT_NE(errorOf([&] { v->getByNumber(1.5); }).find("1125"), std::string::npos);
}

TEST_F(TypedVectorTest, CoercionOfAnObjectWithALength)
{
    TypedVectorObject* source = objectClass->newVector();
    Atom values[] = {core->doubleToAtom(1.7), str("2"), kTrueAtom};
    source->push(values, 3);
    Atom argv[2] = {kUndefinedAtom, source->toAtom()};
    TypedVectorObject* converted = static_cast<TypedVectorObject*>(atomPointer(intClass->call(1, argv)));
    EXPECT_EQ(show(converted), "1,2,1");
    argv[1] = converted->toAtom();
    EXPECT_EQ(intClass->call(1, argv), converted->toAtom());
    argv[1] = core->intToAtom(4);
    EXPECT_NE(errorOf([&] { intClass->call(1, argv); }).find("1034"), std::string::npos);
    EXPECT_NE(errorOf([&] { intClass->call(0, argv); }).find("1112"), std::string::npos);
}

TEST_F(TypedVectorTest, TheGenericVectorClass)
{
    using Id = TestbuiltinBlock::ClassId;
    toplevel->recordBuiltinClass(VectorClass::kObjectVectorClassId, objectClass);
    VectorClass* generic = static_cast<VectorClass*>(makeClass(Id::Vector, VectorClass::create));
    Atom none[2] = {kNullObjectAtom, kNullObjectAtom};
    EXPECT_EQ(generic->applyTypeArgs(1, none), objectClass->toAtom());
    EXPECT_NE(errorOf([&] { generic->applyTypeArgs(2, none); }).find("1128"), std::string::npos);
    Atom notAClass[1] = {core->intToAtom(3)};
    EXPECT_NE(errorOf([&] { generic->applyTypeArgs(1, notAClass); }).find("1107"), std::string::npos);
    EXPECT_NE(errorOf([&] { generic->construct(0, none); }).find("1007"), std::string::npos);
    EXPECT_EQ(show(generic->newVectorOf(nullptr, 2)), "null,null");

    Traits* shape = pool->classAt(Id::Shape)->instanceTraits();
    EXPECT_EQ(text(VectorClass::specializedName(core, shape)->toAtom()), "Vector.<" + text(shape->typeName()->toAtom()) + ">");
}

} // namespace

TEST_F(TypedVectorTest, UnboxedNativesAndInsertsThatFailLeaveTheVector)
{
    auto* ints = static_cast<IntVectorObject*>(intClass->newVector(0));
    Atom values[2] = {core->intToAtom(4), core->doubleToAtom(-2.5)};
    ints->push(values, 2);
    ints->insertValueAt(-1, 7);
    EXPECT_EQ(show(ints), "4,7,-2");
    EXPECT_EQ(ints->removeValueAt(-10), 4);
    EXPECT_EQ(ints->popValue(), -2);
    EXPECT_EQ(ints->shiftValue(), 7);
    EXPECT_EQ(ints->popValue(), 0);
    auto* doubles = static_cast<DoubleVectorObject*>(doubleClass->newVector(0));
    doubles->insertValueAt(5, 1.25);
    EXPECT_EQ(doubles->popValue(), 1.25);

    // Vector.<*> turns undefined into null; a typed object vector refuses a value before it grows.
    TypedVectorObject* any = objectClass->newVector(0);
    Atom undefinedValue[1] = {kUndefinedAtom};
    any->push(undefinedValue, 1);
    EXPECT_EQ(any->getUintProperty(0), kNullObjectAtom);
    objectClass->setElementType(doubleClass->instanceTraits());
    TypedVectorObject* nested = objectClass->newVector(0);
    Atom mixed[2] = {doubleClass->newVector(0)->toAtom(), str("a")};
    EXPECT_NE(errorOf([&] { nested->push(mixed, 2); }).find("1034"), std::string::npos);
    EXPECT_EQ(nested->getLength(), 0u);
    EXPECT_NE(errorOf([&] { nested->push(mixed + 1, 1); }).find("1034"), std::string::npos);
    EXPECT_EQ(nested->getLength(), 0u);
    EXPECT_EQ(nested->push(mixed, 1), 1u);
    objectClass->setElementType(nullptr);
}
