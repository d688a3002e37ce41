// Namespace sets, multinames and name tables: matching, printing and API-version lookup.

#include "AbcTestSupport.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

namespace abctest {
namespace {

using vm::Multiname;
using vm::NameTable;
using vm::Namespace;
using vm::NamespaceSet;

class NamesTest : public AbcTest {
protected:
    vm::String* str(const char* text) { return core->internConstantString(text); }
    Namespace* pub(const char* uri, int32_t api = 0) { return core->internNamespace(core->newNamespace(str(uri), 0, api)); }
    Namespace* priv(const char* uri) { return Namespace::create(collector, vm::kNullStringAtom, str(uri), Namespace::kPrivate, 0); }
    NamespaceSet* set(std::initializer_list<Namespace*> members)
    {
        NamespaceSet* result = NamespaceSet::create(collector, uint32_t(members.size()));
        uint32_t i = 0;
        for (Namespace* ns : members) {
            result->setAt(i++, ns);
            if (ns->isPublic())
                result->setContainsPublic();
        }
        return result;
    }
    std::string text(const Multiname& name, Multiname::WriteMode mode = Multiname::kFull)
    {
        vm::TextWriter writer(core);
        name.write(writer, mode);
        vm::String* s = writer.toString();
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    }
    Multiname qname(Namespace* ns, const char* name, uint32_t extra = 0)
    {
        Multiname m;
        m.ns = ns;
        m.name = name ? str(name) : nullptr;
        m.flags = Multiname::kQualified | extra;
        return m;
    }
    Multiname multiname(NamespaceSet* s, const char* name, uint32_t extra = 0)
    {
        Multiname m;
        m.ns = s;
        m.name = name ? str(name) : nullptr;
        m.flags = Multiname::kNamespaceSet | extra;
        return m;
    }
};

TEST_F(NamesTest, NamespacesAndSets)
{
    Namespace* a = priv("p");
    Namespace* b = priv("p");
    EXPECT_FALSE(Namespace::equals(a, b));
    EXPECT_TRUE(Namespace::equals(a, a));
    Namespace* v3 = pub("a.b", 3);
    Namespace* v7 = pub("a.b", 7);
    EXPECT_NE(v3, v7);
    EXPECT_FALSE(Namespace::equals(v3, v7));

    NamespaceSet* both = set({core->publicNamespace(), pub("a.b")});
    EXPECT_TRUE(both->containsPublic());
    EXPECT_EQ(both->count(), 2u);
    vm::TextWriter writer(core);
    both->write(writer);
    EXPECT_STREQ(writer.bufferedText(), "{public,a.b}");
    EXPECT_TRUE(NamespaceSet::single(collector, core->publicNamespace())->containsPublic());
    EXPECT_FALSE(NamespaceSet::single(collector, v3)->containsPublic());
}

TEST_F(NamesTest, MultinamesPrintAsTheErrorTextsShowThem)
{
    NamespaceSet* both = set({core->publicNamespace(), pub("a.b")});
    EXPECT_EQ(text(multiname(both, "x")), "{public,a.b}::x");
    EXPECT_EQ(text(multiname(both, "x"), Multiname::kNameOnlyForSets), "x");
    EXPECT_EQ(text(multiname(both, "x"), Multiname::kNamespacesOnly), "public,a.b");
    EXPECT_EQ(text(qname(pub("p"), "x", Multiname::kAttribute)), "p::@x");
    EXPECT_EQ(text(qname(core->publicNamespace(), "x")), "x");
    EXPECT_EQ(text(qname(nullptr, nullptr)), "*::*");
    Multiname late;
    late.flags = Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName;
    EXPECT_EQ(text(late), "[]::[]");
    EXPECT_EQ(text(multiname(set({pub("q")}), "y", Multiname::kQualified)), "q::y");
}

TEST_F(NamesTest, MultinameMatching)
{
    Multiname target = qname(pub("a", 3), "x");
    Multiname other = qname(priv("z"), "x");
    // Any name in a set: matches every qualified name with the same attribute flag.
    Multiname anyName = multiname(set({pub("q")}), nullptr);
    EXPECT_TRUE(anyName.matches(&target));
    Multiname attribute = qname(pub("a"), "x", Multiname::kAttribute);
    EXPECT_FALSE(anyName.matches(&attribute));
    // A name without a namespace matches it in any namespace.
    Multiname anyNamespace = qname(nullptr, "x");
    EXPECT_TRUE(anyNamespace.matches(&target));
    EXPECT_TRUE(anyNamespace.matches(&other));
    EXPECT_FALSE(qname(nullptr, "y").matches(&target));
    // API versions are not compared.
    EXPECT_TRUE(qname(pub("a", 7), "x").matches(&target));
    EXPECT_FALSE(qname(pub("b"), "x").matches(&target));
    EXPECT_TRUE(multiname(set({pub("b"), pub("a")}), "x").matches(&target));
}

TEST_F(NamesTest, NameTableFindsPublicNamesFromTheirLowestVersion)
{
    NameTable* table = NameTable::create(collector, NameTable::kBindings, 2);
    table->add(str("x"), pub("a", 5), 40);
    EXPECT_EQ(table->get(str("x"), pub("a", 7)), 40u);
    EXPECT_EQ(table->get(str("x"), pub("a", 5)), 40u);
    EXPECT_EQ(table->get(str("x"), pub("a", 3)), 0u);
    EXPECT_EQ(table->get(str("x"), pub("b", 7)), 0u);
    // The same pair again replaces the value and keeps one entry.
    table->add(str("x"), pub("a", 5), 48);
    EXPECT_EQ(table->count(), 1);
    EXPECT_EQ(table->get(str("x"), pub("a", 9)), 48u);
    // A lower version registered later lowers the entry's version.
    table->add(str("x"), pub("a", 2), 48);
    EXPECT_EQ(table->get(str("x"), pub("a", 3)), 48u);
}

TEST_F(NamesTest, NameTableGrowsAtEightyPercent)
{
    NameTable* table = NameTable::create(collector, NameTable::kBindings, 0);
    EXPECT_EQ(table->capacity(), 2);
    table->add(str("a"), pub("p"), 8);
    EXPECT_EQ(table->capacity(), 2);
    table->add(str("b"), pub("p"), 16);
    EXPECT_EQ(table->capacity(), 4);
    for (int i = 0; i < 40; ++i)
        table->add(core->internInt(i), pub("p"), uintptr_t(i + 1) << 3);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(table->get(core->internInt(i), pub("p")), uintptr_t(i + 1) << 3);
    EXPECT_EQ(table->get(str("b"), pub("p")), 16u);
    int entries = 0;
    for (int32_t i = table->nextIndex(0); i; i = table->nextIndex(i))
        ++entries;
    EXPECT_EQ(entries, 42);
}

TEST_F(NamesTest, NameTableSetSearchAndAmbiguity)
{
    NameTable* table = NameTable::create(collector, NameTable::kBindings, 8);
    table->add(str("x"), pub("a"), 8);
    table->add(str("x"), pub("b"), 16);
    Namespace* found = nullptr;
    EXPECT_EQ(table->getBySet(str("x"), set({pub("a"), pub("b")}), &found), NameTable::kAmbiguous);
    EXPECT_EQ(table->getBySet(str("x"), set({pub("c"), pub("b")}), &found), 16u);
    EXPECT_EQ(found, pub("b"));
    EXPECT_EQ(table->getBySet(str("x"), set({pub("c")}), &found), 0u);
    EXPECT_EQ(found, nullptr);

    NameTable* same = NameTable::create(collector, NameTable::kBindings, 8);
    same->add(str("x"), pub("a"), 8);
    same->add(str("x"), pub("b"), 8);
    EXPECT_EQ(same->getBySet(str("x"), set({pub("a"), pub("b")}), nullptr), 8u);

    Multiname query = multiname(set({pub("b")}), "x");
    EXPECT_EQ(table->getByMultiname(query, &found), 16u);
    EXPECT_EQ(table->getByName(str("x"), &found) != 0, true);
}

TEST_F(NamesTest, PrivateNamesNeedTheVeryNamespace)
{
    NameTable* table = NameTable::create(collector, NameTable::kTraits, 8);
    Namespace* mine = priv("s");
    table->add(str("x"), mine, 8);
    EXPECT_EQ(table->get(str("x"), mine), 8u);
    EXPECT_EQ(table->get(str("x"), priv("s")), 0u);
}

} // namespace
} // namespace abctest
