#include "objects/NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TypeDescriber.h"

#include <set>
#include <string>

using namespace vm;

namespace {

class TypeDescriberTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))}});
        toplevel->setObjectClass(makeClass(Id::Object, ClassClosure::createGeneric));
        toplevel->recordBuiltinClass(kClassArray, makeClass(Id::Array, ArrayClass::create));
    }
    Atom get(Atom object, const char* key)
    {
        return static_cast<VMObject*>(atomPointer(object))->getAtomProperty(core->newStringLatin1(key)->toAtom());
    }
    // The values of key in each record of a list.
    std::multiset<std::string> column(Atom list, const char* key)
    {
        std::multiset<std::string> out;
        ArrayObject* array = ArrayObject::fromAtom(list);
        for (uint32_t i = 0; array && i < array->getLength(); ++i)
            out.insert(key ? text(get(array->getUintProperty(i), key)) : text(array->getUintProperty(i)));
        return out;
    }
    Atom record(Atom list, const char* name)
    {
        ArrayObject* array = ArrayObject::fromAtom(list);
        for (uint32_t i = 0; array && i < array->getLength(); ++i) {
            if (text(get(array->getUintProperty(i), "name")) == name)
                return array->getUintProperty(i);
        }
        return kUndefinedAtom;
    }
    Traits* instanceTraits(uint32_t id) { return pool->classAt(id)->instanceTraits(); }
};

TEST_F(TypeDescriberTest, MembersOfADerivedClass)
{
    using Id = TestbuiltinBlock::ClassId;
    TypeDescriber describer(toplevel);
    Traits* square = instanceTraits(Id::Square);
    int32_t all = TypeDescriber::kIncludeTraits | TypeDescriber::kIncludeBases | TypeDescriber::kIncludeInterfaces |
                  TypeDescriber::kIncludeVariables | TypeDescriber::kIncludeAccessors |
                  TypeDescriber::kIncludeMethods | TypeDescriber::kIncludeConstructor;
    Atom traits = describer.describeTraits(square, all);
    EXPECT_EQ(ArrayObject::fromAtom(get(traits, "bases"))->getLength(), 2u);
    EXPECT_EQ(ArrayObject::fromAtom(get(traits, "interfaces"))->getLength(), 3u);
    EXPECT_EQ(column(get(traits, "variables"), "name"), (std::multiset<std::string> {"flag", "label", "sides", "weight"}));
    EXPECT_EQ(column(get(traits, "methods"), "name").count("area"), 1u);
    Atom area = record(get(traits, "methods"), "area");
    EXPECT_EQ(text(get(area, "declaredBy")), text(square->typeName()->toAtom()));
    Atom name = record(get(traits, "accessors"), "name");
    EXPECT_EQ(text(get(name, "access")), "readwrite");
    EXPECT_EQ(get(name, "uri"), kNullObjectAtom);
    Atom constructor = get(traits, "constructor");
    ASSERT_NE(ArrayObject::fromAtom(constructor), nullptr);
    Atom side = ArrayObject::fromAtom(constructor)->getUintProperty(0);
    EXPECT_EQ(get(side, "optional"), kTrueAtom);
    EXPECT_EQ(text(get(side, "type")), "Number");

    EXPECT_EQ(describer.describeTraits(square, all & ~TypeDescriber::kIncludeTraits), kNullObjectAtom);
    Atom hidden = describer.describeTraits(instanceTraits(Id::Shape), TypeDescriber::kIncludeTraits);
    EXPECT_EQ(get(hidden, "methods"), kNullObjectAtom);
}

TEST_F(TypeDescriberTest, MemberMetadata)
{
    TypeDescriber describer(toplevel);
    int32_t flags = TypeDescriber::kIncludeTraits | TypeDescriber::kIncludeVariables | TypeDescriber::kIncludeMethods |
                    TypeDescriber::kIncludeMetadata;
    Atom traits = describer.describeTraits(instanceTraits(TestbuiltinBlock::ClassId::Shape), flags);
    Atom label = record(get(traits, "variables"), "label");
    EXPECT_EQ(column(get(label, "metadata"), "name"), (std::multiset<std::string> {"Bindable"}));
    EXPECT_EQ(get(record(get(traits, "variables"), "weight"), "metadata"), kNullObjectAtom);
    Atom area = record(get(traits, "methods"), "area");
    Atom inspectable = ArrayObject::fromAtom(get(area, "metadata"))->getUintProperty(0);
    EXPECT_EQ(text(get(inspectable, "name")), "Inspectable");
    Atom item = ArrayObject::fromAtom(get(inspectable, "value"))->getUintProperty(0);
    EXPECT_EQ(text(get(item, "key")), "category");
    EXPECT_EQ(text(get(item, "value")), "geometry");
}

TEST_F(TypeDescriberTest, ChosenTraitsAndNames)
{
    TypeDescriber describer(toplevel);
    EXPECT_EQ(text(describer.qualifiedClassName(core->intToAtom(5))), "int");
    Atom voidType = describer.describeType(kUndefinedAtom, 0);
    EXPECT_EQ(text(get(voidType, "name")), "void");
    EXPECT_EQ(get(voidType, "traits"), kNullObjectAtom);
    EXPECT_EQ(describer.describeType(core->intToAtom(5), TypeDescriber::kUseInstanceTraits), kNullObjectAtom);
}

} // namespace
