#include "InterpreterFixture.h"

#include "../abc/AbcTestSupport.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/BlockRecords.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/CollectorSettings.h"
#include "gc/DiagnosticsHooks.h"

#include <string>
#include <vector>

namespace exectest {

namespace {

using vm::Atom;
using vm::MethodEnv;
using vm::VMObject;

// Methods of the block, and the activation initializer numbers the descriptor gives (beyond them).
enum Method : uint32_t { kScriptInit, kF, kConstruct, kClassInit, kM, kG, kH, kInner, kProbe, kMethodCount };
constexpr int32_t kFInitializer = kMethodCount;
constexpr int32_t kGInitializer = kMethodCount + 1;
// Multinames: public QNames of these strings.
enum Name : uint32_t { kV = 1, kFName, kC, kMName, kIntName, kObjectName, kGName, kHName, kInnerName, kProbeName };

struct Seen {
    int32_t initializerRuns = 0;
    MethodEnv* initializerEnv = nullptr;
    // What the native probe found at the head of the core's call records.
    vm::MethodInfo* probeRecordMethod = nullptr;
    int32_t probeRecordDepth = 0;
};
Seen seen;

void setV(MethodEnv* env, VMObject* activation, int32_t value)
{
    vm::AotFrame frame(env);
    vm::aotSetProperty(&frame, vm::aotMultiname(&frame, kV), activation->toAtom(), env->core()->intToAtom(value));
}

Atom scriptInit(VMObject* global, MethodEnv* env)
{
    vm::AotFrame frame(env);
    Atom scope = global->toAtom();
    vm::Traits* type = global->traits();
    vm::ClassClosure* c = vm::aotNewClass(env, 0, &type, env->toplevel()->objectClass(), 0, 1, &scope);
    vm::aotInitProperty(&frame, vm::aotMultiname(&frame, kC), scope, c->toAtom());
    return vm::kUndefinedAtom;
}

Atom nothing(VMObject*, MethodEnv*)
{
    return vm::kUndefinedAtom;
}

Atom newActivationOf(VMObject*, MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::aotNewActivation(env)->toAtom();
}

Atom closureBody(Atom, MethodEnv* env)
{
    vm::AotFrame frame(env);
    return vm::aotNewActivation(env)->toAtom();
}

Atom fInitializer(VMObject* activation, MethodEnv* env)
{
    ++seen.initializerRuns;
    seen.initializerEnv = env;
    setV(env, activation, 42);
    return vm::kUndefinedAtom;
}

Atom gInitializer(VMObject* activation, MethodEnv* env)
{
    setV(env, activation, 99);
    return vm::kUndefinedAtom;
}

uint64_t probeThunk(MethodEnv* env, int32_t, const uint64_t*)
{
    vm::ScriptStackNode* head = env->core()->scriptStackHead;
    seen.probeRecordMethod = head ? head->method : nullptr;
    seen.probeRecordDepth = head ? head->depth : 0;
    return vm::kUndefinedAtom;
}

template <class F>
vm::CompiledCode code(F* function)
{
    return reinterpret_cast<vm::CompiledCode>(function);
}

// The probe is a native: it has no compiled body.
const vm::CompiledCode methodTable[kMethodCount] = {
    code(scriptInit),  code(newActivationOf), code(nothing), code(nothing), code(newActivationOf),
    code(closureBody), code(newActivationOf), code(nothing), nullptr};
// f and the closure g have compiled activation initializers; m's activation keeps the VM's own.
const vm::ActivationEntry activations[kMethodCount] = {
    {-1, 0, nullptr}, {kFInitializer, 0, code(fInitializer)}, {-1, 0, nullptr}, {-1, 0, nullptr}, {-1, 0, nullptr},
    {kGInitializer, 0, code(gInitializer)}, {-1, 0, nullptr}, {-1, 0, nullptr}, {-1, 0, nullptr}};

// The activation of f, m, g and h: one int slot v, 7 unless an initializer says otherwise; h's
// also declares a method, which activations may not.
void activationTraits(abctest::BlockBytes& b, bool withMethod)
{
    b.u30(withMethod ? 2 : 1);
    b.u30(kV).u8(0).u30(1).u30(kIntName).u30(1).u8(0x03);
    if (withMethod)
        b.u30(kInnerName).u8(1).u30(0).u30(kInner);
}

std::vector<uint8_t> blockBytes()
{
    abctest::BlockBytes b;
    b.version4616();
    b.u30(2).u30(7);  // ints: 7
    b.u30(0).u30(0);  // uints, doubles
    const char* strings[] = {"", "v", "f", "C", "m", "int", "Object", "g", "h", "inner", "probe"};
    b.u30(12);
    for (const char* s : strings)
        b.str(s);
    b.u30(2).u8(0x16).u30(1);  // the public namespace
    b.u30(0);                  // namespace sets
    b.u30(11);
    for (uint32_t name = 2; name <= 11; ++name)
        b.u8(0x07).u30(1).u30(name);
    const uint8_t flags[kMethodCount] = {0, 0x02, 0, 0, 0x02, 0x02, 0x02, 0, 0x20};
    b.u30(kMethodCount);
    for (uint8_t f : flags)
        b.u30(0).u30(0).u30(0).u8(f);
    b.u30(0);  // metadata
    b.u30(1);  // class C: sealed, one method m
    b.u30(kC).u30(kObjectName).u8(0x01).u30(0).u30(kConstruct);
    b.u30(1).u30(kMName).u8(1).u30(0).u30(kM);
    b.u30(kClassInit).u30(0);
    b.u30(1);  // the script: f, h, probe and C
    b.u30(kScriptInit).u30(4);
    b.u30(kFName).u8(1).u30(0).u30(kF);
    b.u30(kProbeName).u8(1).u30(0).u30(kProbe);
    b.u30(kHName).u8(1).u30(0).u30(kH);
    b.u30(kC).u8(4).u30(0).u30(0);
    // Compiled methods keep a body entry only for their activation types.
    b.u30(4);
    for (uint32_t method : {kF, kM, kG, kH}) {
        b.u30(method).u30(2).u30(1).u30(0).u30(1).u30(1).u8(0x47).u30(0);
        activationTraits(b, method == kH);
    }
    return b.bytes;
}

class CompiledBlockTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        seen = Seen();
        // Like a shipped descriptor it lives as long as the process: every parse records its pool in it.
        static const std::vector<uint8_t> bytes = blockBytes();
        static vm::CompiledBlockDescriptor descriptor = [] {
            vm::CompiledBlockDescriptor d {};
            d.blockBytes = bytes.data();
            d.blockLength = bytes.size();
            d.methodTable = methodTable;
            d.methodCount = kMethodCount;
            d.activations = activations;
            return d;
        }();
        ASSERT_EQ(thrown([&] {
                      static const vm::NativeMethodEntry probe[] = {
                          {nullptr, 0, code(probeThunk), int32_t(kProbe)}, {nullptr, 0, nullptr, -1}};
                      vm::BlockNatives natives(core, nullptr, &descriptor, kMethodCount, 0);
                      natives.fillMethods(probe);
                      vm::PoolObject* pool = vm::AbcParser::decode(core, bytes.data(), uint32_t(bytes.size()),
                                                                   toplevel, domainEnv()->domain(), &natives, 0);
                      blockEnv = vm::BlockEnv::create(pool, nullptr, domainEnv());
                      scriptEnv = vm::ScriptLoader::prepareScripts(toplevel, blockEnv);
                      global = scriptEnv->ensureRun();
                  }),
                  "");
    }

    vm::PoolObject* pool() const { return blockEnv->pool(); }
    const vm::Multiname* name(uint32_t index) const { return blockEnv->multiname(index); }
    Atom call(Atom receiver, uint32_t method)
    {
        Atom argv[1] = {receiver};
        vm::VTable* vtable = toplevel->vtableOfAtom(receiver);
        return toplevel->callBoundProperty(receiver, name(method), 0, argv, vtable,
                                           toplevel->lookupBinding(vtable->traits(), name(method)));
    }
    Atom v(Atom activation)
    {
        return toplevel->getProperty(activation, name(kV), toplevel->vtableOfAtom(activation));
    }
    VMObject* object(Atom atom) { return static_cast<VMObject*>(vm::atomPointer(atom)); }
    vm::FunctionObject* newClosure()
    {
        Atom scope = global->toAtom();
        vm::Traits* type = global->traits();
        return vm::aotNewFunction(scriptEnv, kG, &type, 0, 1, &scope);
    }

    // Runs the activation of f, its compiled initializer and where the initializer's environment is kept.
    void checkCompiledInitializer()
    {
        VMObject* first = object(call(global->toAtom(), kFName));
        EXPECT_EQ(seen.initializerRuns, 1);
        EXPECT_EQ(v(first->toAtom()), vm::integerAtom(42)) << "the compiled initializer replaces the declared 7";
        vm::Traits* activation = first->traits();
        EXPECT_EQ(activation->kind(), vm::Traits::kActivation);
        vm::MethodInfo* init = activation->init();
        ASSERT_NE(init, nullptr);
        EXPECT_TRUE(init->flags() & vm::MethodInfo::kCompiledBody);
        EXPECT_EQ(init->methodId(), kFInitializer);
        EXPECT_EQ(init->declaringTraits(), activation);
        MethodEnv* initEnv = first->vtable()->init();
        EXPECT_EQ(seen.initializerEnv, initEnv);
        EXPECT_EQ(blockEnv->methodEnvAt(uint32_t(kFInitializer)), initEnv)
            << "found at the number the descriptor gives";
        vm::MethodInfo* f = pool()->methodAt(kF);
        ASSERT_NE(f->activationScope(), nullptr);
        EXPECT_EQ(f->activationScope()->traits(), activation);
        EXPECT_EQ(activation->declaringScope(), f->activationScope());

        VMObject* second = object(call(global->toAtom(), kFName));
        EXPECT_NE(second, first);
        EXPECT_EQ(second->vtable(), first->vtable()) << "the activation vtable is made once per environment";
        EXPECT_EQ(seen.initializerRuns, 2);
        EXPECT_EQ(v(second->toAtom()), vm::integerAtom(42));
    }

    void checkClosureActivation()
    {
        vm::FunctionObject* closure = newClosure();
        vm::MethodInfo* g = pool()->methodAt(kG);
        vm::ScopeTypeList* bound = g->declaringScope();
        ASSERT_NE(bound, nullptr);
        EXPECT_TRUE(g->flags() & vm::MethodInfo::kFunctionClosure);
        EXPECT_EQ(newClosure() == closure, false);
        EXPECT_EQ(g->declaringScope(), bound) << "a second closure reuses the method's binding";
        Atom argv[1] = {vm::kNullObjectAtom};
        Atom activation = closure->call(0, argv);
        EXPECT_EQ(v(activation), vm::integerAtom(99));
        EXPECT_EQ(object(activation)->traits()->init()->methodId(), kGInitializer);
        EXPECT_EQ(blockEnv->methodEnvAt(uint32_t(kGInitializer)), object(activation)->vtable()->init());
    }

    vm::BlockEnv* blockEnv = nullptr;
    vm::ScriptInitEnv* scriptEnv = nullptr;
    VMObject* global = nullptr;
};

class CompiledStubDebugger : public vm::VMDebugger {
public:
    bool filterException(vm::Exception*, bool) override { return false; }
};

// Records the pseudo-frames the VM opens.
class RecordingSampler : public gc::SamplerHooks {
public:
    bool sampling() const override { return true; }
    void takeDueSamples() override {}
    void enterPseudoFrame(const char* label) override { labels.push_back(label); }
    void leavePseudoFrame() override { ++left; }

    std::vector<std::string> labels;
    size_t left = 0;
};

class CompiledBlockGreedyTest : public CompiledBlockTest {
protected:
    int32_t collectorMode() const override { return gc::CollectorSettings::kGreedy; }
};

} // namespace

TEST_F(CompiledBlockTest, CompiledInitializerRunsAndIsKeptAtItsNumber)
{
    checkCompiledInitializer();
}

TEST_F(CompiledBlockTest, ActivationsAnswerObjectsMethods)
{
    VMObject* activation = object(call(global->toAtom(), kFName));
    vm::VTable* objectVTable = toplevel->objectClass()->instanceVTable();
    ASSERT_GE(activation->vtable()->methodCount(), objectVTable->methodCount());
    for (uint32_t i = 0; i < objectVTable->methodCount(); ++i)
        EXPECT_EQ(activation->vtable()->methodAt(i), objectVTable->methodAt(i)) << i;
    EXPECT_EQ(activation->delegate(), nullptr);
}

TEST_F(CompiledBlockTest, MethodsOfAClassWithoutCompiledInitializerKeepTheDeclaredDefaults)
{
    Atom argv[1] = {global->toAtom()};
    Atom instance = toplevel->constructProperty(name(kC), 0, argv, global->vtable());
    vm::MethodInfo* m = pool()->methodAt(kM);
    ASSERT_NE(m->activationScope(), nullptr) << "bound when the class was made";
    Atom activation = call(instance, kMName);
    EXPECT_EQ(v(activation), vm::integerAtom(7));
    vm::MethodInfo* init = object(activation)->traits()->init();
    ASSERT_NE(init, nullptr);
    EXPECT_FALSE(init->flags() & vm::MethodInfo::kCompiledBody);
    EXPECT_EQ(seen.initializerRuns, 0);
}

TEST_F(CompiledBlockTest, ClosuresBindTheirScopeOnceAndGetTheirActivation)
{
    checkClosureActivation();
}

TEST_F(CompiledBlockTest, ActivationsThatCannotBeMadeRaiseVerifyError)
{
    EXPECT_NE(thrown([&] { call(global->toAtom(), kHName); }).find("1107"), std::string::npos)
        << "an activation type that declares a method";
    MethodEnv* constructEnv = nullptr;
    Atom argv[1] = {global->toAtom()};
    Atom instance = toplevel->constructProperty(name(kC), 0, argv, global->vtable());
    constructEnv = object(instance)->vtable()->init();
    ASSERT_NE(constructEnv, nullptr);
    EXPECT_NE(thrown([&] { vm::aotNewActivation(constructEnv); }).find("1107"), std::string::npos)
        << "a method that needs no activation";
}

TEST_F(CompiledBlockTest, NativesRunInsideACountedCallRecordWhileADebuggerIsAttached)
{
    vm::MethodInfo* probe = pool()->methodAt(kProbe);
    MethodEnv* probeEnv = blockEnv->methodEnvAt(kProbe);
    ASSERT_NE(probeEnv, nullptr);
    call(global->toAtom(), kProbeName);
    EXPECT_EQ(seen.probeRecordMethod, nullptr) << "no record without a debugger";
    EXPECT_EQ(probeEnv->invocationCount(), 0u);

    CompiledStubDebugger debugger;
    core->debugger = &debugger;
    vm::ScriptStackNode* before = core->scriptStackHead;
    call(global->toAtom(), kProbeName);
    call(global->toAtom(), kProbeName);
    EXPECT_EQ(seen.probeRecordMethod, probe);
    EXPECT_EQ(seen.probeRecordDepth, before ? before->depth + 1 : 1);
    EXPECT_EQ(core->scriptStackHead, before) << "the record is gone after the call";
    EXPECT_EQ(probeEnv->invocationCount(), 2u);

    // A native answering a Number runs through the double form.
    Atom dateArgv[2] = {vm::kNullObjectAtom, core->doubleToAtom(86400000.0)};
    vm::ClassClosure* dateClass = toplevel->getClass(vm::kClassDate);
    dateArgv[0] = dateClass->toAtom();
    Atom date = dateClass->construct(1, dateArgv);
    vm::VMObject* mainGlobal = toplevel->mainScriptEnv()->global();
    intptr_t qs3 = mainGlobal->traits()->getBindings()->findByName(core->internConstantString("QS3"));
    vm::Multiname getTime;
    getTime.name = core->internConstantString("getTime");
    getTime.ns = vm::atomPointer(mainGlobal->getSlotAtom(vm::TraitsBindings::idOf(qs3)));
    getTime.flags = vm::Multiname::kQualified;
    vm::VTable* dateVTable = toplevel->vtableOfAtom(date);
    intptr_t binding = toplevel->lookupBinding(dateVTable->traits(), &getTime);
    Atom argv[1] = {date};
    EXPECT_EQ(core->atomToNumber(toplevel->callBoundProperty(date, &getTime, 0, argv, dateVTable, binding)),
              86400000.0);
    MethodEnv* getTimeEnv = dateVTable->methodAt(vm::TraitsBindings::idOf(binding));
    ASSERT_NE(getTimeEnv, nullptr);
    EXPECT_EQ(getTimeEnv->invocationCount(), 1u);
    core->debugger = nullptr;
}

TEST_F(CompiledBlockTest, SamplersSeeActivationsAndClassesBeingMade)
{
    RecordingSampler sampler;
    core->sampler = &sampler;
    call(global->toAtom(), kFName);
    Atom scope = global->toAtom();
    vm::Traits* type = global->traits();
    vm::aotNewClass(scriptEnv, 0, &type, toplevel->objectClass(), 0, 1, &scope);
    core->sampler = nullptr;
    EXPECT_EQ(sampler.labels, (std::vector<std::string> {"[activation-object]", "[newclass]"}));
    EXPECT_EQ(sampler.left, sampler.labels.size());
}

TEST_F(CompiledBlockGreedyTest, ActivationsSurviveCollectionsAtEveryAllocation)
{
    ASSERT_TRUE(collector->greedy());
    checkCompiledInitializer();
    checkClosureActivation();
}

} // namespace exectest
