#include "BuiltinFixture.h"

#include "BuiltinBlock.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DomainLookup.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace builtintest {

namespace {

using vm::BuiltinBlock;
using vm::DomainLookup;

// Domains [child, parent, builtin] over the booted builtin domain; the scripts in their tables
// are scripts of the builtin block, so that they are real records.
class DomainLookupTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        parent = vm::Domain::create(core, core->builtinDomain);
        child = vm::Domain::create(core, parent);
        name = core->internConstantString("Thing");
        ns = core->publicNamespaceFor(0);
    }
    vm::MethodInfo* script(uint32_t id) { return toplevel->builtinBlockEnv()->pool()->scriptAt(id)->init(); }
    static uintptr_t value(vm::MethodInfo* method) { return reinterpret_cast<uintptr_t>(method); }
    vm::MethodInfo* lookUp(vm::Domain* start)
    {
        vm::Namespace* found = nullptr;
        return DomainLookup::scriptByNameInDomain(start, name, &found);
    }
    static bool cached(vm::Domain* domain, vm::String* local)
    {
        vm::Namespace* found = nullptr;
        return domain->scriptsCache()->getByName(local, &found) != 0;
    }

    vm::Domain* parent = nullptr;
    vm::Domain* child = nullptr;
    vm::String* name = nullptr;
    vm::Namespace* ns = nullptr;
};

TEST_F(DomainLookupTest, AnswersFoundAtTheRootAreCachedThereAndAtTheStartOnly)
{
    vm::MethodInfo* math = script(BuiltinBlock::ScriptId::Math);
    core->builtinDomain->ownScripts()->add(name, ns, value(math));
    EXPECT_EQ(lookUp(child), math);
    EXPECT_TRUE(cached(child, name));
    EXPECT_TRUE(cached(core->builtinDomain, name));
    EXPECT_FALSE(cached(parent, name));
    EXPECT_EQ(lookUp(child), math) << "answered from the child's cache";
}

TEST_F(DomainLookupTest, TheBaseDefinitionWinsAndACachedAnswerOutlivesLaterDefinitions)
{
    vm::MethodInfo* inChild = script(BuiltinBlock::ScriptId::Date);
    vm::MethodInfo* inBase = script(BuiltinBlock::ScriptId::RegExp);
    child->ownScripts()->add(name, ns, value(inChild));
    parent->ownScripts()->add(name, ns, value(inBase));
    EXPECT_EQ(lookUp(child), inBase);

    vm::String* other = core->internConstantString("Other");
    child->ownScripts()->add(other, ns, value(inChild));
    vm::Namespace* found = nullptr;
    EXPECT_EQ(DomainLookup::scriptByNameInDomain(child, other, &found), inChild);
    parent->ownScripts()->add(other, ns, value(inBase));
    EXPECT_EQ(DomainLookup::scriptByNameInDomain(child, other, &found), inChild)
        << "a later definition in the parent does not change the child's answer";
    EXPECT_EQ(DomainLookup::scriptByNameInDomain(child, core->internConstantString("Nowhere"), &found), nullptr);
    EXPECT_EQ(found, nullptr);
}

TEST_F(DomainLookupTest, EnvironmentsAreFoundThroughTheLevelOfTheScriptsDomain)
{
    vm::DomainEnv* builtinEnv = toplevel->builtinBlockEnv()->domainEnv();
    vm::DomainEnv* childEnv = vm::DomainEnv::create(core, parent, builtinEnv);
    vm::MethodInfo* math = script(BuiltinBlock::ScriptId::Math);
    uintptr_t env = DomainLookup::scriptEnvFor(childEnv, value(math));
    ASSERT_NE(env, 0u);
    EXPECT_EQ(env, reinterpret_cast<uintptr_t>(builtinEnv->scriptEnv(math)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(childEnv->scriptEnv(math)), env) << "cached in the starting map";
    EXPECT_EQ(DomainLookup::scriptEnvFor(childEnv, DomainLookup::kAmbiguous), DomainLookup::kAmbiguous);
    EXPECT_EQ(DomainLookup::scriptEnvFor(childEnv, 0), 0u);
    // A script that won no name of its block or domain gets no environment entry.
    EXPECT_EQ(builtinEnv->scriptEnv(script(BuiltinBlock::ScriptId::Empty)), nullptr);
    EXPECT_EQ(DomainLookup::scriptEnvFor(childEnv, value(script(BuiltinBlock::ScriptId::Empty))), 0u);
}

TEST_F(DomainLookupTest, BlockLookupsByNameFindTheDefiningScript)
{
    vm::BlockEnv* blockEnv = toplevel->builtinBlockEnv();
    vm::ScriptInitEnv* env = DomainLookup::scriptEnvForBlockByName(blockEnv, core->internConstantString("EOFError"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->method(), script(BuiltinBlock::ScriptId::Errors));
    EXPECT_EQ(DomainLookup::scriptEnvForBlockByName(blockEnv, core->internConstantString("Nowhere")), nullptr);
}

TEST_F(DomainLookupTest, TwoPrivateDefinitionsOfOneSetAreAmbiguousAndRaise1008)
{
    vm::PoolObject* pool = toplevel->builtinBlockEnv()->pool();
    vm::Namespace* first =
        vm::Namespace::create(core->collector(), vm::kUndefinedAtom, core->internConstantString("p1"),
                              vm::Namespace::kPrivate, 0);
    vm::Namespace* second =
        vm::Namespace::create(core->collector(), vm::kUndefinedAtom, core->internConstantString("p2"),
                              vm::Namespace::kPrivate, 0);
    pool->ownScripts()->add(name, first, value(script(BuiltinBlock::ScriptId::Math)));
    pool->ownScripts()->add(name, second, value(script(BuiltinBlock::ScriptId::RegExp)));
    vm::NamespaceSet* set = vm::NamespaceSet::create(core->collector(), 2);
    set->setAt(0, first);
    set->setAt(1, second);
    vm::Multiname multiname;
    multiname.name = name;
    multiname.ns = set;
    multiname.flags = vm::Multiname::kNamespaceSet;
    EXPECT_EQ(DomainLookup::scriptInBlock(pool, multiname), DomainLookup::kAmbiguous);
    EXPECT_EQ(DomainLookup::scriptEnvForBlock(toplevel->builtinBlockEnv(), multiname), DomainLookup::kAmbiguous);
    vm::ScriptInitEnv* env = toplevel->mainScriptEnv();
    std::string error = thrown([&] { env->finddef(&multiname); });
    EXPECT_NE(error.find("1008"), std::string::npos) << error;
    multiname.name = core->internConstantString("Nowhere");
    error = thrown([&] { env->finddef(&multiname); });
    EXPECT_NE(error.find("1065"), std::string::npos) << error;
}

TEST_F(DomainLookupTest, VersionedNamesAreSeenFromTheirApiVersionOn)
{
    struct Case {
        const char* name;
        int32_t firstIndex;  // API version number - 660
        uint32_t script;
    } cases[] = {
        {"JSON", 14, BuiltinBlock::ScriptId::Json},
        {"bugzilla", 50, BuiltinBlock::ScriptId::Main},
        {"Math", 0, BuiltinBlock::ScriptId::Math},
    };
    for (const Case& c : cases) {
        vm::Multiname multiname;
        multiname.name = core->internConstantString(c.name);
        multiname.flags = vm::Multiname::kQualified;
        vm::Namespace* found = nullptr;
        if (c.firstIndex > 0) {
            multiname.ns = core->publicNamespaceFor(c.firstIndex - 1);
            EXPECT_EQ(DomainLookup::scriptInDomain(core->builtinDomain, multiname, &found), nullptr) << c.name;
        }
        multiname.ns = core->publicNamespaceFor(c.firstIndex);
        EXPECT_EQ(DomainLookup::scriptInDomain(core->builtinDomain, multiname, &found), script(c.script)) << c.name;
    }
}

} // namespace

} // namespace builtintest
