// Natives bound through the generated tables: the execution manager installs their thunks at the
// first call; the thunks fill defaults, gather rest arguments and call the handlers.

#include "CounterNatives.h"
#include "ProgramFixture.h"

#include "TestnativesBlock.h"

#include "support/BlockNames.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/exec/Invoker.h"
#include "vm/core/String.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"

#include <functional>
#include <memory>
#include <vector>

namespace vmtest {
namespace {

using vm::Atom;

class NativeCallTest : public ProgramTest {
protected:
    void SetUp() override
    {
        start(collectorMode());
        held_ = std::make_unique<Held>(collector);
        ASSERT_EQ(errorOf([&] {
                      vm::BlockNatives natives(core, TestnativesBlock::versionedUris, &TestnativesBlock::descriptor,
                                               TestnativesBlock::methodCount, TestnativesBlock::classCount);
                      natives.fillClasses(TestnativesBlock::nativeClasses);
                      natives.fillMethods(TestnativesBlock::nativeMethods);
                      vm::PoolObject* pool = natives.parse(core->builtinDomain);
                      vm::DomainEnv* domainEnv = toplevel->builtinBlockEnv()->domainEnv();
                      held_->env = core->prepareScripts(toplevel, vm::BlockEnv::create(pool, nullptr, domainEnv));
                      held_->global = held_->env->ensureRun();
                  }),
                  0)
            << lastMessage;
    }
    void TearDown() override
    {
        held_.reset();
        ProgramTest::TearDown();
    }
    virtual int32_t collectorMode() const { return gc::CollectorSettings::kIncremental; }

    const vm::Multiname* name(const char* local)
    {
        return vmtest::multinameNamed(held_->env->blockEnv(), local);
    }

    Atom counterClass() { return toplevel->getProperty(held_->global->toAtom(), name("Counter"), held_->global->vtable()); }

    Atom invoke(Atom object, const char* member, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        vm::VTable* vtable = toplevel->vtableOfAtom(object);
        const vm::Multiname* m = name(member);
        return toplevel->callBoundProperty(object, m, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), m));
    }

    Atom newCounter()
    {
        Atom receiver = held_->global->toAtom();
        return toplevel->constructProperty(name("Counter"), 0, &receiver, held_->global->vtable());
    }

    void convertsArgumentsAndFillsDefaults();

    // The natives block's script environment and global, held across collections.
    struct Held {
        explicit Held(gc::GC* collector) : root(collector, &env, sizeof(void*) * 2) {}
        vm::ScriptInitEnv* env = nullptr;
        vm::VMObject* global = nullptr;
        gc::GCRoot root;
    };
    std::unique_ptr<Held> held_;
};

TEST_F(NativeCallTest, TablesCarryHandlersThunksCreatorsAndSizes)
{
    const vm::NativeClassEntry& entry = TestnativesBlock::nativeClasses[0];
    EXPECT_EQ(entry.creator, reinterpret_cast<void (*)()>(&CounterClass::create));
    EXPECT_EQ(entry.classSize, sizeof(CounterClass));
    EXPECT_EQ(entry.instanceSize, sizeof(CounterObject));
    for (const vm::NativeMethodEntry* e = TestnativesBlock::nativeMethods; e->methodId != -1; ++e) {
        EXPECT_NE(e->handler, nullptr) << e->methodId;
        EXPECT_NE(e->thunk, nullptr) << e->methodId;
        EXPECT_EQ(e->adjustment, 0) << e->methodId;
    }
    Atom counter = newCounter();
    vm::VMObject* object = static_cast<vm::VMObject*>(vm::atomPointer(counter));
    EXPECT_GE(object->traits()->instanceSize(), sizeof(CounterObject));
    vm::VTable* vtable = object->vtable();
    vm::MethodEnv* bump =
        vtable->methodAt(vm::TraitsBindings::idOf(toplevel->lookupBinding(vtable->traits(), name("bump"))));
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->entry, &vm::Invoker::firstCallEntry);
    invoke(counter, "bump", {});
    EXPECT_EQ(bump->entry, &vm::Invoker::nativeInvoke) << "the thunk's invoker is installed at the first call";
}

void NativeCallTest::convertsArgumentsAndFillsDefaults()
{
    Atom counter = newCounter();
    EXPECT_EQ(invoke(counter, "bump", {}), vm::integerAtom(1)) << "default by = 1";
    EXPECT_EQ(invoke(counter, "bump", {core->doubleToAtom(3.7)}), vm::integerAtom(4)) << "int parameter truncates";
    EXPECT_EQ(core->atomToNumber(invoke(counter, "scale", {vm::integerAtom(2)})), 8.5) << "default offset 0.5";
    EXPECT_EQ(core->atomToNumber(invoke(counter, "scale", {str("0.25"), vm::integerAtom(1)})), 2.0);
    EXPECT_EQ(text(invoke(counter, "label", {core->doubleToAtom(1.5)})), "1.54") << "String from a Number";
    EXPECT_EQ(text(invoke(counter, "label", {str("n="), vm::kFalseAtom})), "off");
    EXPECT_EQ(invoke(counter, "sum", {vm::integerAtom(-1)}), vm::integerAtom(4294967295))
        << "a uint result of 2^32-1 stays an integer atom";
    EXPECT_EQ(invoke(counter, "sum", {vm::integerAtom(1), vm::integerAtom(2), str("3")}), vm::integerAtom(6))
        << "rest arguments reach the handler as atoms";
    EXPECT_EQ(invoke(counter, "reset", {}), vm::kUndefinedAtom) << "a void handler answers undefined";
    EXPECT_EQ(toplevel->getProperty(counter, name("count"), toplevel->vtableOfAtom(counter)), vm::integerAtom(0));
}

TEST_F(NativeCallTest, ThunksConvertArgumentsAndFillDefaults)
{
    convertsArgumentsAndFillsDefaults();
}

TEST_F(NativeCallTest, ForwardersAndStaticNatives)
{
    Atom cls = counterClass();
    Atom made = invoke(cls, "make", {});
    EXPECT_EQ(toplevel->getProperty(made, name("count"), toplevel->vtableOfAtom(made)), vm::integerAtom(7))
        << "static native with its default";
    Atom from = invoke(cls, "makeFrom", {vm::integerAtom(5)});
    EXPECT_EQ(invoke(from, "bumpBy", {}), vm::integerAtom(15)) << "forwarder with its own default";
    EXPECT_EQ(invoke(from, "bumpBy", {vm::integerAtom(-20)}), vm::integerAtom(-5));
}

TEST_F(NativeCallTest, ArgumentCountAndCoercionErrors)
{
    Atom counter = newCounter();
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    Case cases[] = {
        {"one required parameter, no argument", [&] { invoke(counter, "scale", {}); }, 1063},
        {"too many arguments without a rest parameter",
         [&] { invoke(counter, "bump", {vm::integerAtom(1), vm::integerAtom(2)}); }, 1063},
        {"an object where a String is declared is converted by ToString",
         [&] { invoke(counter, "label", {counter}); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work), c.error) << c.what;
}

// A setter that declares a Number takes it unboxed; any other property gets it boxed.
TEST_F(NativeCallTest, NumberPropertiesReachNativeSettersUnboxed)
{
    Atom counter = newCounter();
    vm::String* level = core->internConstantString("level");
    // The counter's bindings and the setter's signature are held weakly and built again once a
    // collection has dropped them: rooted here, that rebuilding is not taken for boxing.
    const void* derived[2] = {};
    gc::GCRoot keep(collector, derived, sizeof(derived));
    vm::VTable* vtable = toplevel->vtableOfAtom(counter);
    derived[0] = vtable->traits()->getBindings();
    vm::Multiname levelName;
    toplevel->publicName(level, levelName);
    const intptr_t setter = toplevel->lookupBinding(vtable->traits(), &levelName);
    derived[1] = vtable->methodAt(vm::TraitsBindings::idOf(setter) + 1)->method()->getSignature();
    const uint64_t before = collector->allocatedBytes();
    vm::Invoker::setPublicNumberProperty(toplevel, counter, level, 0.1);
    EXPECT_LE(collector->allocatedBytes(), before) << "nothing boxed";
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(counter, level)), 0.1);

    Atom objectClass[1] = {toplevel->objectClass()->toAtom()};
    const Atom plain = toplevel->objectClass()->construct(0, objectClass);
    toplevel->setPublicProperty(plain, level, vm::integerAtom(0));
    [[maybe_unused]] const uint64_t plainBefore = collector->allocatedBytes();
    vm::Invoker::setPublicNumberProperty(toplevel, plain, level, 0.1);
#ifndef RAVELMOOR_GC_STRESS
    // Where every allocation collects, the box's allocation can free more than it takes.
    EXPECT_GT(collector->allocatedBytes(), plainBefore) << "a dynamic property holds the value boxed";
#endif
    EXPECT_EQ(vm::atomKind(toplevel->getPublicProperty(plain, level)), vm::kDoubleTag);
    EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(plain, level)), 0.1);
    EXPECT_EQ(errorOf([&] { vm::Invoker::setPublicNumberProperty(toplevel, counter, core->internConstantString("count"), 1); }), 1074)
        << "a getter without a setter";
}

// Collections at every allocation: the argument cells and the natives' results stay reachable.
class NativeCallGreedyTest : public NativeCallTest {
protected:
    int32_t collectorMode() const override { return gc::CollectorSettings::kGreedy; }
};

TEST_F(NativeCallGreedyTest, ThunksConvertArgumentsAndFillDefaults)
{
    convertsArgumentsAndFillsDefaults();
}

} // namespace
} // namespace vmtest
