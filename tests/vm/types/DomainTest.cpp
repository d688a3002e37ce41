// Domains, domain environments and the definition lookup over them.

#include "../abc/AbcTestSupport.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/Traits.h"

#include <gtest/gtest.h>

namespace abctest {
namespace {

using vm::DefinitionLookup;
using vm::Domain;
using vm::DomainEnv;

class DomainTest : public AbcTest {
protected:
    vm::String* str(const char* text) { return core->internConstantString(text); }
    vm::Namespace* pub(const char* uri) { return core->internNamespace(core->newNamespace(str(uri), 0, 0)); }
    vm::PoolObject* poolIn(Domain* d)
    {
        static const uint8_t block[] = {0x10, 0x00, 0x2E, 0x00};
        vm::PoolObject* pool = vm::PoolObject::create(core, block, sizeof(block), 0);
        pool->setDomain(d);
        return pool;
    }
    vm::Traits* traitsIn(vm::PoolObject* pool)
    {
        return vm::Traits::newTraits(pool, nullptr, 32, 0, nullptr, vm::Traits::kInstance);
    }
    DefinitionLookup* lookup() { return core->types->lookup(); }
};

TEST_F(DomainTest, ChainsListEveryLevel)
{
    Domain* root = Domain::create(core, nullptr);
    Domain* base = Domain::create(core, root);
    Domain* leaf = Domain::create(core, base);
    ASSERT_EQ(leaf->levelCount(), 3);
    EXPECT_EQ(leaf->level(0), leaf);
    EXPECT_EQ(leaf->level(1), base);
    EXPECT_EQ(leaf->level(2), root);
    EXPECT_EQ(root->base(), nullptr);
}

TEST_F(DomainTest, EnvironmentsFindTheirToplevelAndKeepAtLeastAKilobyteOfMemory)
{
    Domain* d = Domain::create(core, nullptr);
    DomainEnv* parent = DomainEnv::create(core, d, nullptr);
    DomainEnv* child = DomainEnv::create(core, d, parent);
    auto* toplevel = reinterpret_cast<vm::Toplevel*>(collector->alloc(16, gc::GC::kZero));
    parent->setToplevel(toplevel);
    EXPECT_EQ(child->findToplevel(), toplevel);
    EXPECT_EQ(child->levelCount(), 2);

    uint8_t* builtin = child->memoryBase();
    EXPECT_EQ(child->memorySize(), 1024u);
    std::vector<uint8_t> small(1023);
    child->setMemory(small.data(), small.size());
    EXPECT_EQ(child->memoryBase(), builtin);
    std::vector<uint8_t> large(4096);
    child->setMemory(large.data(), large.size());
    EXPECT_EQ(child->memoryBase(), large.data());
    EXPECT_EQ(child->memorySize(), 4096u);
    child->setMemory(nullptr, 0);
    EXPECT_EQ(child->memoryBase(), builtin);
    EXPECT_EQ(child->memorySize(), 1024u);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(builtin[i], 0);
}

TEST_F(DomainTest, BaseDomainDefinitionsWinAndFillBothCaches)
{
    Domain* base = Domain::create(core, nullptr);
    Domain* near = Domain::create(core, base);
    vm::Traits* inBase = traitsIn(poolIn(base));
    vm::Traits* inNear = traitsIn(poolIn(near));
    base->ownTraits()->add(str("C"), pub("p"), reinterpret_cast<uintptr_t>(inBase));
    near->ownTraits()->add(str("C"), pub("p"), reinterpret_cast<uintptr_t>(inNear));
    EXPECT_EQ(lookup()->findDomainTraits(near, str("C"), pub("p"), true), inBase);
    EXPECT_EQ(near->traitsCache()->get(str("C"), pub("p")), reinterpret_cast<uintptr_t>(inBase));
    EXPECT_EQ(lookup()->findDomainTraits(near, str("C"), pub("p"), false), inBase);
    EXPECT_EQ(lookup()->findDomainTraits(base, str("C"), pub("p"), false), inBase);
}

TEST_F(DomainTest, RegisteringAnExistingNameChangesNothing)
{
    Domain* d = Domain::create(core, nullptr);
    vm::PoolObject* pool = poolIn(d);
    vm::Traits* first = traitsIn(pool);
    vm::Traits* second = traitsIn(pool);
    lookup()->addDomainTraits(pool, str("C"), pub("p"), first);
    lookup()->addDomainTraits(pool, str("C"), pub("p"), second);
    EXPECT_EQ(lookup()->findTraits(pool, str("C"), pub("p"), false), first);
    lookup()->addPoolTraits(pool, str("D"), pub("p"), second);
    EXPECT_EQ(lookup()->findTraitsCached(pool, str("D"), pub("p")), second);
    EXPECT_EQ(lookup()->findPoolTraitsByName(pool, str("D")), second);
}

TEST_F(DomainTest, MultinameLookupIsAmbiguousAcrossTwoDefinitions)
{
    Domain* d = Domain::create(core, nullptr);
    vm::PoolObject* pool = poolIn(d);
    vm::Traits* a = traitsIn(pool);
    vm::Traits* b = traitsIn(pool);
    lookup()->addDomainTraits(pool, str("C"), pub("a"), a);
    vm::NamespaceSet* both = vm::NamespaceSet::create(collector, 2);
    both->setAt(0, pub("a"));
    both->setAt(1, pub("b"));
    vm::Multiname name;
    name.name = str("C");
    name.ns = both;
    name.flags = vm::Multiname::kNamespaceSet;
    EXPECT_EQ(lookup()->findTraitsByMultiname(pool, name), reinterpret_cast<uintptr_t>(a));
    lookup()->addDomainTraits(pool, str("C"), pub("b"), b);
    EXPECT_EQ(lookup()->findTraitsByMultiname(pool, name), DefinitionLookup::kAmbiguous);
    name.flags |= vm::Multiname::kAttribute;
    EXPECT_EQ(lookup()->findTraitsByMultiname(pool, name), 0u);
}

TEST_F(DomainTest, ScriptsInPrivateNamespacesStayWithTheirBlock)
{
    Domain* d = Domain::create(core, nullptr);
    vm::PoolObject* pool = poolIn(d);
    auto* script = reinterpret_cast<vm::MethodInfo*>(collector->alloc(16, gc::GC::kZero));
    vm::Namespace* hidden =
        vm::Namespace::create(collector, vm::kNullStringAtom, str("s"), vm::Namespace::kPrivate, 0);
    lookup()->addNamedScript(pool, str("f"), hidden, script);
    lookup()->addNamedScript(pool, str("g"), pub("p"), script);
    EXPECT_EQ(pool->ownScripts()->get(str("f"), hidden), reinterpret_cast<uintptr_t>(script));
    EXPECT_EQ(d->ownScripts()->get(str("g"), pub("p")), reinterpret_cast<uintptr_t>(script));
    EXPECT_EQ(lookup()->findScript(pool, str("g"), pub("p"), true), script);
    vm::Multiname name;
    name.name = str("g");
    name.ns = pub("p");
    name.flags = vm::Multiname::kQualified;
    EXPECT_EQ(lookup()->findScriptByMultiname(pool, name), reinterpret_cast<uintptr_t>(script));
}

} // namespace
} // namespace abctest
