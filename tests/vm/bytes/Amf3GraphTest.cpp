#include "objects/NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/Multiname.h"
#include "vm/bytes/Amf3TraitsInfo.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/DoubleVectorClass.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorClass.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/ObjectVectorClass.h"
#include "vm/objects/ObjectVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include "gc/GCRoot.h"

#include <cmath>

#include <vector>

using namespace vm;

namespace {

// Arrays and plain objects of the test block, written and read back.
class Amf3GraphTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        // Byte arrays and dates are laid over test classes of the right shape.
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))},
                      {Id::Error, uint16_t(sizeof(ByteArrayObject))},
                      {Id::Open, uint16_t(sizeof(DateObject))},
                      {Id::Vector_int, uint16_t(sizeof(IntVectorObject))},
                      {Id::Vector_double, uint16_t(sizeof(DoubleVectorObject))},
                      {Id::Vector_object, uint16_t(sizeof(ObjectVectorObject))}});
        toplevel->setObjectClass(makeClass(Id::Object, ObjectClass::create));
        arrayClass = static_cast<ArrayClass*>(makeClass(Id::Array, ArrayClass::create));
        toplevel->recordBuiltinClass(kClassArray, arrayClass);
        byteArrayClass = static_cast<ByteArrayClass*>(makeClass(Id::Error, ByteArrayClass::create));
        toplevel->recordBuiltinClass(ByteArrayClass::kClassId, byteArrayClass);
        dateClass = static_cast<DateClass*>(makeClass(Id::Open, DateClass::create));
        toplevel->recordBuiltinClass(33, dateClass);
        intVectorClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_int, IntVectorClass::create));
        toplevel->recordBuiltinClass(VectorClass::kIntVectorClassId, intVectorClass);
        doubleVectorClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_double, DoubleVectorClass::create));
        toplevel->recordBuiltinClass(VectorClass::kDoubleVectorClassId, doubleVectorClass);
        objectVectorClass = static_cast<TypedVectorClass*>(makeClass(Id::Vector_object, ObjectVectorClass::create));
        toplevel->recordBuiltinClass(VectorClass::kObjectVectorClassId, objectVectorClass);
    }

    std::vector<uint8_t> encode(Atom value)
    {
        ByteArray out(toplevel);
        out.writeObject(value);
        return std::vector<uint8_t>(out.data(), out.data() + out.length());
    }
    Atom decode(const std::vector<uint8_t>& bytes)
    {
        ByteArray in(toplevel);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.setPosition(0);
        Atom value = in.readObject();
        EXPECT_EQ(in.bytesAvailable(), 0u);
        return value;
    }
    Atom str(const char* s) { return core->newStringLatin1(s)->toAtom(); }
    Atom n(int32_t v) { return core->intToAtom(v); }
    VMObject* plain() { return toplevel->objectClass()->newInstance(); }
    // Declared members by their declared namespace, others as public dynamic names.
    Atom get(Atom object, const char* name)
    {
        auto* target = static_cast<VMObject*>(atomPointer(object));
        Multiname member;
        if (Amf3TraitsInfo::findPublicMember(target->traits(), core->internStringLatin1(name), member))
            return toplevel->getProperty(object, &member, target->vtable());
        return toplevel->getPublicProperty(object, core->internStringLatin1(name));
    }
    void set(Atom object, const char* name, Atom value)
    {
        auto* target = static_cast<VMObject*>(atomPointer(object));
        Multiname member;
        if (Amf3TraitsInfo::findPublicMember(target->traits(), core->internStringLatin1(name), member))
            toplevel->setProperty(object, &member, value, target->vtable());
        else
            toplevel->setPublicProperty(object, core->internStringLatin1(name), value);
    }

    ArrayClass* arrayClass = nullptr;
    ByteArrayClass* byteArrayClass = nullptr;
    DateClass* dateClass = nullptr;
    TypedVectorClass* intVectorClass = nullptr;
    TypedVectorClass* doubleVectorClass = nullptr;
    TypedVectorClass* objectVectorClass = nullptr;
};

TEST_F(Amf3GraphTest, ArrayWithDenseAndAssociativeParts)
{
    Atom values[] = {n(1), n(2)};
    ArrayObject* array = arrayClass->newArrayFromValues(values, 2);
    set(array->toAtom(), "x", n(7));
    std::vector<uint8_t> bytes = encode(array->toAtom());
    EXPECT_EQ(bytes, (std::vector<uint8_t> {0x09, 0x05, 0x03, 'x', 0x04, 0x07, 0x01, 0x04, 0x01, 0x04, 0x02}));
    Atom back = decode(bytes);
    ArrayObject* copy = ArrayObject::fromAtom(back);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLength(), 2u);
    EXPECT_EQ(copy->getUintProperty(1), n(2));
    EXPECT_EQ(get(back, "x"), n(7));
}

TEST_F(Amf3GraphTest, CyclesAndSharedReferences)
{
    VMObject* object = plain();
    set(object->toAtom(), "self", object->toAtom());
    set(object->toAtom(), "name", str("a"));
    std::vector<uint8_t> bytes = encode(object->toAtom());
    // The object refers to itself as object index 0.
    std::vector<uint8_t> self {0x0A, 0x00};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), self.begin(), self.end()), bytes.end());
    Atom back = decode(bytes);
    EXPECT_EQ(get(back, "self"), back);
    EXPECT_EQ(core->strictEquals(get(back, "name"), str("a")), kTrueAtom);

    // One array holding the same object twice, and a string twice.
    VMObject* shared = plain();
    set(shared->toAtom(), "k", str("v"));
    Atom items[] = {shared->toAtom(), shared->toAtom(), str("v"), str("v")};
    Atom list = arrayClass->newArrayFromValues(items, 4)->toAtom();
    Atom copy = decode(encode(list));
    ArrayObject* copied = ArrayObject::fromAtom(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getUintProperty(0), copied->getUintProperty(1));
    EXPECT_EQ(core->strictEquals(get(copied->getUintProperty(0), "k"), str("v")), kTrueAtom);
}

TEST_F(Amf3GraphTest, GeneratedGraphsRoundTrip)
{
    // Nested arrays and objects, built from a fixed seed; encoding the copy gives the same bytes.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // The values are collected objects: the list's room is a root, reserved so that it never moves.
    constexpr size_t kValues = 40;
    std::vector<Atom> pool;
    pool.reserve(kValues);
    gc::GCRoot keepValues(collector, pool.data(), kValues * sizeof(Atom));
    for (size_t i = 0; i < kValues; ++i) {
        Atom value;
        switch (next() % 5) {
        case 0:
            value = n(int32_t(next()) - 16000);
            break;
        case 1:
            value = core->doubleToAtom(next() / 7.0);
            break;
        case 2:
            value = core->internInt(int32_t(next()))->toAtom();
            break;
        case 3: {
            Atom picks[3];
            for (Atom& pick : picks)
                pick = pool.empty() ? kNullObjectAtom : pool[next() % pool.size()];
            value = arrayClass->newArrayFromValues(picks, 3)->toAtom();
            break;
        }
        default: {
            VMObject* object = plain();
            set(object->toAtom(), "a", pool.empty() ? kUndefinedAtom : pool[next() % pool.size()]);
            set(object->toAtom(), "b", n(int32_t(next())));
            value = object->toAtom();
            break;
        }
        }
        pool.push_back(value);
    }
    Atom root = arrayClass->newArrayFromValues(pool.data(), uint32_t(pool.size()))->toAtom();
    std::vector<uint8_t> first = encode(root);
    EXPECT_EQ(encode(decode(first)), first);
}

TEST_F(Amf3GraphTest, ByteArraysAndTheirIndexedBytes)
{
    ByteArrayObject* bytes = byteArrayClass->newByteArray();
    bytes->setUintProperty(5, n(300));
    EXPECT_EQ(bytes->bytes().length(), 6u);
    EXPECT_EQ(bytes->getUintProperty(5), n(44));
    EXPECT_EQ(bytes->getUintProperty(0), n(0));
    EXPECT_EQ(bytes->getUintProperty(6), kUndefinedAtom);
    EXPECT_TRUE(bytes->hasAtomProperty(str("5")));
    EXPECT_FALSE(bytes->hasUintProperty(6));
    EXPECT_NE(errorOf([&] { bytes->setUintProperty(0xFFFFFFFFu, n(1)); }).find("1000"), std::string::npos);

    // A nested byte array inside an array, and the same array twice.
    bytes->bytes().setPosition(3);
    Atom items[] = {bytes->toAtom(), bytes->toAtom()};
    std::vector<uint8_t> encoded = encode(arrayClass->newArrayFromValues(items, 2)->toAtom());
    EXPECT_EQ(encoded, (std::vector<uint8_t> {0x09, 0x05, 0x01, 0x0C, 0x0D, 0, 0, 0, 0, 0, 44, 0x0C, 0x02}));
    ArrayObject* copy = ArrayObject::fromAtom(decode(encoded));
    ASSERT_NE(copy, nullptr);
    ByteArrayObject* back = ByteArrayObject::fromAtom(copy->getUintProperty(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->bytes().length(), 6u);
    EXPECT_EQ(back->bytes().position(), 0u);
    EXPECT_EQ(copy->getUintProperty(1), back->toAtom());

    // 0C 07 and three bytes: a byte array of length 3 at position 0.
    ByteArrayObject* three = ByteArrayObject::fromAtom(decode({0x0C, 0x07, 1, 2, 3}));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->bytes().length(), 3u);
    // A declared length beyond the input is refused before anything is sized.
    EXPECT_NE(errorOf([&] { decode({0x0C, 0xBF, 0xFF, 0xFF, 0xFF}); }).find("2030"), std::string::npos);
}

TEST_F(Amf3GraphTest, DatesAndVectors)
{
    Atom date = dateClass->newDate(1.5e12)->toAtom();
    std::vector<uint8_t> encoded = encode(date);
    EXPECT_EQ(encoded, (std::vector<uint8_t> {0x08, 0x01, 0x42, 0x75, 0xD3, 0xEF, 0x79, 0x80, 0x00, 0x00}));
    Atom back = decode(encoded);
    ASSERT_EQ(atomKind(back), kObjectTag);
    EXPECT_EQ(static_cast<DateObject*>(atomPointer(back))->value(), 1.5e12);
    std::vector<uint8_t> far {0x08, 0x01, 0x44, 0x15, 0xAF, 0x1D, 0x78, 0xB5, 0x8C, 0x40};
    EXPECT_TRUE(std::isnan(static_cast<DateObject*>(atomPointer(decode(far)))->value()));

    TypedVectorObject* ints = intVectorClass->newVector(2, true);
    ints->storeAt(0, n(1));
    ints->storeAt(1, n(-2));
    encoded = encode(ints->toAtom());
    EXPECT_EQ(encoded, (std::vector<uint8_t> {0x0D, 0x05, 0x01, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}));
    auto* intsBack = static_cast<TypedVectorObject*>(atomPointer(decode(encoded)));
    EXPECT_EQ(intsBack->getLength(), 2u);
    EXPECT_EQ(intsBack->elementAt(1), n(-2));
    EXPECT_TRUE(intsBack->isFixed());

    TypedVectorObject* doubles = doubleVectorClass->newVector(1);
    doubles->storeAt(0, core->doubleToAtom(1.5));
    encoded = encode(doubles->toAtom());
    EXPECT_EQ(encoded, (std::vector<uint8_t> {0x0F, 0x03, 0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    // A count of doubles the input cannot hold.
    EXPECT_NE(errorOf([&] { decode({0x0F, 0x05, 0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}); }).find("2030"),
              std::string::npos);

    TypedVectorObject* anys = objectVectorClass->newVector(2);
    anys->storeAt(0, str("s"));
    anys->storeAt(1, anys->toAtom());
    encoded = encode(anys->toAtom());
    EXPECT_EQ(encoded, (std::vector<uint8_t> {0x10, 0x05, 0x00, 0x03, '*', 0x06, 0x03, 's', 0x10, 0x00}));
}

TEST_F(Amf3GraphTest, TypedObjectsTravelUnderTheirAlias)
{
    using Id = TestbuiltinBlock::ClassId;
    ClassClosure* small = makeClass(Id::Defaults, ClassClosure::createGeneric);
    ClassClosure* plainClass = makeClass(Id::Plain, ClassClosure::createGeneric);
    auto* aliases = new ClassAliasRegistry(toplevel);
    EXPECT_NE(errorOf([&] { aliases->registerClassAlias(core->emptyString(), small); }).find("2085"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { aliases->registerClassAlias(nullptr, nullptr); }).find("2007"), std::string::npos);
    EXPECT_NE(errorOf([&] { aliases->getClassByAlias(core->newStringLatin1("never")); }).find("1014"),
              std::string::npos);
    aliases->registerClassAlias(core->newStringLatin1("pt"), small);

    VMObject* object = nullptr;
    ASSERT_EQ(errorOf([&] { object = small->newInstance(); }), "");
    set(object->toAtom(), "count", n(7));
    VMObject* second = small->newInstance();
    set(second->toAtom(), "ratio", core->doubleToAtom(0.25));
    Atom pair[] = {object->toAtom(), second->toAtom()};
    Atom list = arrayClass->newArrayFromValues(pair, 2)->toAtom();
    ByteArray out(toplevel);
    Amf3Writer writer(toplevel, out, aliases);
    writer.writeValue(list);
    std::vector<uint8_t> bytes(out.data(), out.data() + out.length());
    // Array header, then a sealed class of two members named "pt"; the second object reuses the traits.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t> {0x09, 0x05, 0x01, 0x0A, 0x23, 0x05, 'p', 't'}));
    std::vector<uint8_t> traitsReference {0x0A, 0x01};
    EXPECT_NE(std::search(bytes.begin() + 8, bytes.end(), traitsReference.begin(), traitsReference.end()),
              bytes.end());

    ByteArray in(toplevel);
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.setPosition(0);
    Amf3Reader reader(toplevel, in, aliases);
    ArrayObject* copy = ArrayObject::fromAtom(reader.readValue());
    ASSERT_NE(copy, nullptr);
    Atom first = copy->getUintProperty(0);
    EXPECT_EQ(static_cast<VMObject*>(atomPointer(first))->traits(), small->instanceTraits());
    EXPECT_EQ(get(first, "count"), n(7));
    EXPECT_EQ(core->atomToNumber(get(copy->getUintProperty(1), "ratio")), 0.25);

    // Without the registry the same bytes give plain objects carrying the members.
    in.setPosition(0);
    Atom loose = in.readObject();
    Atom looseFirst = ArrayObject::fromAtom(loose)->getUintProperty(0);
    EXPECT_EQ(static_cast<VMObject*>(atomPointer(looseFirst))->traits(), toplevel->objectClass()->instanceTraits());
    EXPECT_EQ(get(looseFirst, "count"), n(7));

    // A second alias for the class renames it; the first still finds it. Moving an alias
    // to another class leaves the first class without a name.
    aliases->registerClassAlias(core->newStringLatin1("b"), small);
    EXPECT_EQ(text(aliases->aliasOfClass(small->instanceTraits())->toAtom()), "b");
    EXPECT_EQ(aliases->getClassByAlias(core->newStringLatin1("pt")), small);
    aliases->registerClassAlias(core->newStringLatin1("b"), plainClass);
    EXPECT_EQ(text(aliases->aliasOfClass(small->instanceTraits())->toAtom()), "");
    EXPECT_EQ(aliases->classForAlias(core->newStringLatin1("b")), plainClass);
    delete aliases;
}

TEST_F(Amf3GraphTest, DeepNestingEndsInStackOverflow)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.push_back(0x09);
        bytes.push_back(0x03);
        bytes.push_back(0x01);
    }
    bytes.push_back(0x01);
    core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
    std::string error = errorOf([&] {
        ByteArray in(toplevel);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.setPosition(0);
        in.readObject();
    });
    core->setStackLimit(0);
    EXPECT_NE(error.find("1023"), std::string::npos) << error;
}

} // namespace
