#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "support/TestObjects.h"

#include "vm/core/String.h"
#include "vm/objects/DictionaryClass.h"
#include "vm/objects/DictionaryObject.h"
#include "vm/types/VTable.h"

#include <set>
#include <string>

using namespace vm;

namespace {

// Dictionaries laid out over the test block's (dynamic) Error class.
class DictionaryObjectTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Error, uint16_t(sizeof(DictionaryObject))}});
        vtable = instanceVTable(Id::Error);
    }
    DictionaryObject* dictionary()
    {
        void* memory = VMObject::allocate(collector, sizeof(DictionaryObject), vtable->traits());
        return ::new (memory) DictionaryObject(vtable, nullptr);
    }
    Atom object(const char* text)
    {
        return (new (collector) vmtest::ValueObject(core->newStringLatin1(text)->toAtom()))->toAtom();
    }
    std::multiset<std::string> names(DictionaryObject* d)
    {
        std::multiset<std::string> out;
        for (int32_t i = d->nextNameIndex(0); i != 0; i = d->nextNameIndex(i)) {
            Atom key = d->nextName(i);
            out.insert(atomKind(key) == kObjectTag ? "<object>" : text(key));
        }
        return out;
    }

    VTable* vtable = nullptr;
};

TEST_F(DictionaryObjectTest, ObjectKeysByIdentity)
{
    DictionaryObject* d = dictionary();
    d->init(false);
    Atom a = object("a");
    Atom b = object("a");
    d->setAtomProperty(a, core->intToAtom(1));
    d->setAtomProperty(b, core->intToAtom(2));
    d->setAtomProperty(a, core->intToAtom(3));
    Atom textKey = core->newStringLatin1("a")->toAtom();
    d->setAtomProperty(textKey, core->intToAtom(4));
    EXPECT_EQ(d->getAtomProperty(a), core->intToAtom(3));
    EXPECT_EQ(d->getAtomProperty(b), core->intToAtom(2));
    EXPECT_EQ(d->getAtomProperty(textKey), core->intToAtom(4));
    EXPECT_EQ(names(d), (std::multiset<std::string> {"<object>", "<object>", "a"}));
    EXPECT_TRUE(d->deleteAtomProperty(b));
    EXPECT_FALSE(d->hasAtomProperty(b));
    EXPECT_TRUE(d->hasAtomProperty(a));
    d->setUintProperty(7, core->intToAtom(5));
    EXPECT_EQ(d->getAtomProperty(core->newStringLatin1("7")->toAtom()), core->intToAtom(5));
}

TEST_F(DictionaryObjectTest, UnwrittenDictionaryEnumeratesNothing)
{
    DictionaryObject* d = dictionary();
    EXPECT_EQ(d->nextNameIndex(0), 0);
    ClassClosure* dictionaryClass = makeClass(TestbuiltinBlock::ClassId::Error, DictionaryClass::create);
    DictionaryObject* made = static_cast<DictionaryObject*>(DictionaryClass::createInstance(dictionaryClass));
    EXPECT_EQ(made->nextNameIndex(0), 0);
    EXPECT_EQ(made->delegate(), dictionaryClass->prototype());
}

TEST_F(DictionaryObjectTest, WeakKeysKeepOtherKeysStrongly)
{
    DictionaryObject* d = dictionary();
    d->init(true);
    Atom key = object("k");
    d->setAtomProperty(key, core->intToAtom(1));
    d->setAtomProperty(core->newStringLatin1("name")->toAtom(), core->intToAtom(2));
    d->setUintProperty(3, core->intToAtom(3));
    EXPECT_EQ(d->getAtomProperty(key), core->intToAtom(1));
    EXPECT_EQ(names(d), (std::multiset<std::string> {"<object>", "name", "3"}));
    collector->collect();
    EXPECT_EQ(d->getAtomProperty(core->newStringLatin1("name")->toAtom()), core->intToAtom(2));
    EXPECT_EQ(d->getUintProperty(3), core->intToAtom(3));
}

} // namespace
