#include "InterpreterFixture.h"

#include "../abc/AbcTestSupport.h"
#include "TestasmBlock.h"

#include "support/BlockNames.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"

namespace exectest {

namespace {

using vm::Atom;

class VerifyAllTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        core->setConsoleSink(&console);
        core->options.verbose |= vm::kVerboseExecPolicy;
        core->options.verifyAll = 1;
    }
    void TearDown() override
    {
        core->setConsoleSink(nullptr);
        InterpreterTest::TearDown();
    }

    // The block of assembled functions, prepared by the loader (which tells the execution manager).
    void prepareAssembledBlock()
    {
        static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
        vm::BlockNatives natives(core, nullptr, &vm::TestasmBlock::descriptor, vm::TestasmBlock::methodCount,
                                 vm::TestasmBlock::classCount);
        natives.fillMethods(none);
        vm::PoolObject* pool = vm::AbcParser::decode(core, vm::TestasmBlock::bytes, vm::TestasmBlock::length,
                                                     toplevel, core->builtinDomain, &natives, 0);
        blockEnv = vm::BlockEnv::create(pool, nullptr, toplevel->builtinBlockEnv()->domainEnv());
        vm::ScriptInitEnv* env = vm::ScriptLoader::prepareScripts(toplevel, blockEnv);
        global = env->initScript();
    }
    const vm::Multiname* name(const char* text)
    {
        return vmtest::multinameNamed(blockEnv, text);
    }
    vm::MethodInfo* method(const char* text)
    {
        intptr_t binding = toplevel->lookupBinding(global->traits(), name(text));
        return global->vtable()->methodAt(uint32_t(uint64_t(binding) >> 3))->method();
    }
    Atom callSumTo(int32_t n)
    {
        Atom argv[2] = {global->toAtom(), vm::integerAtom(n)};
        const vm::Multiname* m = name("sumTo");
        return toplevel->callBoundProperty(global->toAtom(), m, 1, argv, global->vtable(),
                                           toplevel->lookupBinding(global->traits(), m));
    }
    size_t verifications() const
    {
        size_t count = 0;
        for (size_t at = console.captured.find("execpolicy interp"); at != std::string::npos;
             at = console.captured.find("execpolicy interp", at + 1))
            ++count;
        return count;
    }

    abctest::CapturingSink console;
    vm::BlockEnv* blockEnv = nullptr;
    vm::VMObject* global = nullptr;
};

// The queues hold methods and types while verification allocates.
class VerifyAllGreedyTest : public VerifyAllTest {
protected:
    int32_t collectorMode() const override { return gc::CollectorSettings::kGreedy; }
};

} // namespace

TEST_F(VerifyAllGreedyTest, QueuedMethodsSurviveCollectionsAtEveryAllocation)
{
    ASSERT_TRUE(collector->greedy());
    ASSERT_EQ(thrown([&] { prepareAssembledBlock(); }), "");
    EXPECT_TRUE(method("classify")->flags() & vm::MethodInfo::kVerified);
    Atom result = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] { result = callSumTo(10); }), "");
    EXPECT_EQ(result, vm::integerAtom(55));
}

TEST_F(VerifyAllTest, PreparedBlocksAreVerifiedAheadOfTheirFirstCall)
{
    ASSERT_EQ(thrown([&] { prepareAssembledBlock(); }), "");
    for (const char* function : {"sumTo", "greet", "classify"}) {
        vm::MethodInfo* m = method(function);
        EXPECT_TRUE(m->flags() & vm::MethodInfo::kVerified) << function;
        EXPECT_FALSE(m->flags() & vm::MethodInfo::kQueued) << function;
    }
    size_t ahead = verifications();
    EXPECT_GE(ahead, 3u);
    Atom result = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] { result = callSumTo(100); }), "");
    EXPECT_EQ(result, vm::integerAtom(5050));
    EXPECT_EQ(verifications(), ahead) << "the first call does not verify again";
}

TEST_F(VerifyAllTest, VerifyOnlyModeRunsNothing)
{
    core->options.verifyOnly = 1;
    ASSERT_EQ(thrown([&] { prepareAssembledBlock(); }), "");
    Atom result = vm::integerAtom(0);
    ASSERT_EQ(thrown([&] { result = callSumTo(100); }), "");
    EXPECT_EQ(result, vm::kUndefinedAtom);
}

TEST_F(VerifyAllTest, ActivationsOfVerifiedCodeAreResolvedToo)
{
    vm::ScriptInitEnv* env = nullptr;
    ASSERT_EQ(thrown([&] {
                  env = load("newactivation; pop; returnvoid", 0, 2, 1, 1, {}, vm::MethodInfo::kNeedActivation);
              }),
              "");
    EXPECT_TRUE(env->method()->flags() & vm::MethodInfo::kVerified);
    vm::Traits* activation = env->method()->activationTraits();
    ASSERT_NE(activation, nullptr);
    EXPECT_TRUE(activation->isResolved()) << "queued by the verify-all writer";
}

TEST_F(VerifyAllTest, AVerifyErrorReachesTheLoaderOnlyInVerifyAllMode)
{
    EXPECT_NE(thrown([&] { load("returnvalue"); }).find("VerifyError"), std::string::npos);
    core->options.verifyAll = 0;
    vm::ScriptInitEnv* env = nullptr;
    ASSERT_EQ(thrown([&] { env = load("returnvalue"); }), "") << "otherwise the first call verifies";
    EXPECT_FALSE(env->method()->flags() & vm::MethodInfo::kVerified);
    Atom argv[1] = {env->initScript()->toAtom()};
    EXPECT_NE(thrown([&] { env->invoke(0, argv); }).find("VerifyError"), std::string::npos);
}

} // namespace exectest
