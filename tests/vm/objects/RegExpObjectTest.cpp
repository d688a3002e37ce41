#include "NativeClassFixture.h"

#include "TestbuiltinBlock.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/core/StringNatives.h"
#include "vm/objects/RegExpClass.h"
#include "vm/objects/RegExpObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/ZeroCountTable.h"

#include <cstring>
#include <string>

using namespace vm;

namespace {

// RegExp objects laid out over the test block's Error class, arrays over Array.
class RegExpObjectTest : public objectstest::NativeClassFixture {
protected:
    void SetUp() override
    {
        NativeClassFixture::SetUp();
        using Id = TestbuiltinBlock::ClassId;
        parseBuiltin({{Id::Array, uint16_t(sizeof(ArrayObject))}, {Id::Error, uint16_t(sizeof(RegExpObject))}});
        toplevel->recordBuiltinClass(kClassArray, makeClass(Id::Array, ArrayClass::create));
        regExpVTable = instanceVTable(Id::Error);
    }
    RegExpObject* regExp(const char* pattern, const char* flags)
    {
        void* memory = VMObject::allocate(collector, sizeof(RegExpObject), regExpVTable->traits());
        return ::new (memory) RegExpObject(regExpVTable, nullptr, str(pattern), flags ? str(flags) : nullptr);
    }
    String* str(const char* s) { return core->newStringLatin1(s); }
    std::string show(Atom array)
    {
        if (array == kNullObjectAtom)
            return "null";
        ArrayObject* a = ArrayObject::fromAtom(array);
        std::string out;
        for (uint32_t i = 0; i < a->getLength(); ++i)
            out += (i ? "|" : "") + text(a->getUintProperty(i));
        return out;
    }
    Atom property(Atom object, const char* name)
    {
        return static_cast<VMObject*>(atomPointer(object))->getAtomProperty(str(name)->toAtom());
    }

    // Compiles the pattern for a RegExp object that only an array nobody holds counts, so that both
    // die in the next collection rather than by their counts; answers the cache's weak reference.
    __attribute__((noinline)) gc::GCWeakRef* compileUnheld(String* pattern, String* flags)
    {
        auto* compiled = ::new (VMObject::allocate(collector, sizeof(RegExpObject), regExpVTable->traits()))
            RegExpObject(regExpVTable, nullptr, pattern, flags);
        static_cast<ArrayClass*>(toplevel->getClass(kClassArray))->newArray(0)->setUintProperty(0, compiled->toAtom());
        bool hit = false;
        VMCore::RegExpCacheEntry* entry = core->lookupRegExp(pattern, flags, hit);
        return hit ? static_cast<gc::GCWeakRef*>(entry->compiled) : nullptr;
    }

    VTable* regExpVTable = nullptr;
};

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

TEST_F(RegExpObjectTest, Flags)
{
    RegExpObject* r = regExp("a", "gim");
    EXPECT_TRUE(r->global());
    EXPECT_TRUE(r->ignoreCase());
    EXPECT_TRUE(r->multiline());
    EXPECT_FALSE(r->dotall());
    EXPECT_EQ(r->options(), 0x803);
    RegExpObject* slashed = regExp("/ab/g", nullptr);
    EXPECT_EQ(text(slashed->source()->toAtom()), "/ab/g");
    EXPECT_TRUE(slashed->global());
    EXPECT_FALSE(regExp("/a\\/b/g", "")->global());
    EXPECT_TRUE(regExp("(?P<x>a)", "sx")->hasNamedGroups());
    EXPECT_EQ(regExp("a", "qz")->options(), 0x800);
}

TEST_F(RegExpObjectTest, ExecAndLastIndex)
{
    RegExpObject* r = regExp("(x)?(a)", "g");
    Atom first = r->exec(str("bab a"));
    EXPECT_EQ(show(first), "a|undefined|a");
    EXPECT_EQ(property(first, "index"), core->intToAtom(1));
    EXPECT_EQ(text(property(first, "input")), "bab a");
    EXPECT_EQ(r->lastIndex(), 2);
    EXPECT_EQ(show(r->exec(str("bab a"))), "a|undefined|a");
    EXPECT_EQ(r->lastIndex(), 5);
    EXPECT_EQ(r->exec(str("bab a")), kNullObjectAtom);
    EXPECT_EQ(r->lastIndex(), 0);

    RegExpObject* plain = regExp("b", "");
    plain->setLastIndex(3);
    EXPECT_NE(plain->exec(str("abc")), kNullObjectAtom);
    EXPECT_EQ(plain->lastIndex(), 3);
    EXPECT_EQ(plain->exec(nullptr), kNullObjectAtom);
    EXPECT_NE(regExp("nu", "")->exec(nullptr), kNullObjectAtom);
}

TEST_F(RegExpObjectTest, NamedGroups)
{
    Atom result = regExp("(?P<word>[a-z]+)(?P<digits>[0-9]+)?", "")->exec(str("abc!"));
    EXPECT_EQ(text(property(result, "word")), "abc");
    EXPECT_EQ(text(property(result, "digits")), "");

    std::string many;
    for (int i = 0; i < 48; ++i)
        many += "(a)";
    many += "(?P<late>a)";
    EXPECT_EQ(regExp(many.c_str(), "")->exec(str(std::string(49, 'a').c_str())), kNullObjectAtom);
}

TEST_F(RegExpObjectTest, StringOperations)
{
    RegExpObject* empty = regExp("x*", "g");
    Atom none = empty->match(str("abc"));
    EXPECT_EQ(show(none), "");
    EXPECT_EQ(empty->lastIndex(), 1);
    RegExpObject* words = regExp("[a-z]+", "g");
    words->setLastIndex(5);
    EXPECT_EQ(show(words->match(str("ab cd"))), "ab|cd");
    EXPECT_EQ(words->lastIndex(), 0);
    EXPECT_EQ(show(regExp("b", "")->match(str("abc"))), "b");

    RegExpObject* global = regExp("c", "g");
    global->setLastIndex(3);
    EXPECT_EQ(global->search(str("abcabc")), 2);
    EXPECT_EQ(global->lastIndex(), 3);

    EXPECT_EQ(show(regExp(",", "")->split(str("a,b,"), 0xFFFFFFFF)), "a|b|");
    EXPECT_EQ(show(regExp("", "")->split(str("abc"), 2)), "a|b");
    EXPECT_EQ(text(regExp("b", "g")->replace(str("abab"), str("[$&]"))->toAtom()), "a[b]a[b]");
    EXPECT_NE(errorOf([&] { regExp("b", "")->replaceWithFunction(str("abc"), kNullObjectAtom); }).find("1006"),
              std::string::npos);
}

TEST_F(RegExpObjectTest, StringClassNativesWithTextPatterns)
{
    toplevel->recordBuiltinClass(StringNatives::kRegExpClassId,
                                 makeClass(TestbuiltinBlock::ClassId::Error, RegExpClass::create));
    String* s = str("a.b.a");
    EXPECT_EQ(show(StringNatives::match(toplevel, s, str(".")->toAtom())), "a");
    EXPECT_EQ(StringNatives::search(toplevel, s, str("b")->toAtom()), 2);
    EXPECT_EQ(text(StringNatives::replace(toplevel, s, str(".")->toAtom(), str("$&-")->toAtom())->toAtom()), "a$&-b.a");
    EXPECT_EQ(show(StringNatives::split(toplevel, s, str(".")->toAtom(), 0xFFFFFFFF)), "a|b|a");
    EXPECT_EQ(show(StringNatives::split(toplevel, s, str(".")->toAtom(), 0)), "");
    EXPECT_EQ(show(StringNatives::split(toplevel, str(""), str(".")->toAtom(), 5)), "");
    EXPECT_EQ(ArrayObject::fromAtom(StringNatives::split(toplevel, str(""), str(".")->toAtom(), 5))->getLength(), 1u);
}

TEST_F(RegExpObjectTest, ACompiledPatternFreedByItsCountIsCompiledAgain)
{
#ifdef RAVELMOOR_GC_STRESS
    GTEST_SKIP() << "every allocation collects, and every collection empties the pattern cache";
#endif
    String* pattern = core->internConstantString("o+");
    String* flags = core->internConstantString("g");
    RegExpObject* first = ::new (VMObject::allocate(collector, sizeof(RegExpObject), regExpVTable->traits()))
        RegExpObject(regExpVTable, nullptr, pattern, flags);
    gc::GCWeakRef* compiled = nullptr;
    {
        // The cache entry of the pattern names the compiled pattern the RegExp holds.
        bool hit = false;
        VMCore::RegExpCacheEntry* entry = core->lookupRegExp(pattern, flags, hit);
        ASSERT_TRUE(hit);
        compiled = static_cast<gc::GCWeakRef*>(entry->compiled);
    }
    delete first;
    clobberStack();
    // The compiled pattern's count is zero now: it is freed without a sweep.
    collector->zeroCountTable().reap(true);
    if (compiled->target())
        GTEST_SKIP() << "a stale stack word still pins the compiled pattern";
    RegExpObject* again = ::new (VMObject::allocate(collector, sizeof(RegExpObject), regExpVTable->traits()))
        RegExpObject(regExpVTable, nullptr, pattern, flags);
    EXPECT_TRUE(again->global());
    EXPECT_EQ(show(again->exec(str("foo"))), "oo");
}

// The core's cache holds compiled patterns weakly, and a dead pattern's destructor may run after
// the collection's pause: the same pattern compiled before that destructor has run is compiled
// afresh, and keeps matching once the old one's library memory is freed.
TEST_F(RegExpObjectTest, APatternThatDiedIsCompiledAgainWhileItsDestructorWaits)
{
#ifdef RAVELMOOR_GC_STRESS
    GTEST_SKIP() << "every allocation collects, and every collection empties the pattern cache";
#endif
    String* pattern = core->internConstantString("o+");
    String* flags = core->internConstantString("i");
    gc::GCWeakRef* compiled = compileUnheld(pattern, flags);
    ASSERT_NE(compiled, nullptr);
    clobberStack();
    while (!collector->marking())
        collector->collectionWork();
    while (collector->marking())
        collector->collectionWork();
    if (compiled->target())
        GTEST_SKIP() << "a stale stack word still pins the compiled pattern";
    ASSERT_TRUE(collector->lazyFinalizationPending());

    RegExpObject* again = ::new (VMObject::allocate(collector, sizeof(RegExpObject), regExpVTable->traits()))
        RegExpObject(regExpVTable, nullptr, pattern, flags);
    EXPECT_EQ(show(again->exec(str("foo"))), "oo");
    while (collector->lazyFinalizationPending())
        collector->collectionWork();
    EXPECT_EQ(show(again->exec(str("bOo"))), "Oo");
}

} // namespace
