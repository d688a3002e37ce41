// Natives bound through the generated tables: the execution manager installs their thunks at the
// first call; the thunks fill defaults, gather rest arguments and call the handlers.

#include "CounterNatives.h"
#include "ProgramFixture.h"

#include "TestnativesBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <cmath>
#include <functional>
#include <vector>

namespace vmtest {
namespace {

using vm::Atom;

class NativeCallTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_EQ(errorOf([&] {
                      vm::BlockNatives natives(core, TestnativesBlock::versionedUris, &TestnativesBlock::descriptor,
                                               TestnativesBlock::methodCount, TestnativesBlock::classCount);
                      natives.fillClasses(TestnativesBlock::nativeClasses);
                      natives.fillMethods(TestnativesBlock::nativeMethods);
                      vm::PoolObject* pool = natives.parse(core->builtinDomain);
                      vm::DomainEnv* domainEnv = toplevel->builtinBlockEnv()->domainEnv();
                      env_ = core->prepareScripts(toplevel, vm::BlockEnv::create(pool, nullptr, domainEnv));
                      nativesGlobal_ = env_->ensureRun();
                  }),
                  0)
            << lastMessage;
    }

    const vm::Multiname* name(const char* local)
    {
        vm::BlockEnv* blockEnv = env_->blockEnv();
        for (uint32_t i = 1; i < blockEnv->pool()->multinameCount(); ++i) {
            const vm::Multiname* m = blockEnv->multiname(i);
            if (m->name && m->name->equalsLatin1(local))
                return m;
        }
        return nullptr;
    }

    Atom counterClass() { return toplevel->getProperty(nativesGlobal_->toAtom(), name("Counter"), nativesGlobal_->vtable()); }

    Atom invoke(Atom object, const char* member, std::initializer_list<Atom> args)
    {
        std::vector<Atom> argv {object};
        argv.insert(argv.end(), args);
        vm::VTable* vtable = toplevel->vtableOfAtom(object);
        const vm::Multiname* m = name(member);
        return toplevel->callBoundProperty(object, m, int32_t(args.size()), argv.data(), vtable,
                                           toplevel->lookupBinding(vtable->traits(), m));
    }

    Atom newCounter() { return toplevel->constructProperty(name("Counter"), 0, &nativesGlobalAtom(), nativesGlobal_->vtable()); }
    Atom& nativesGlobalAtom()
    {
        globalAtom_ = nativesGlobal_->toAtom();
        return globalAtom_;
    }

    vm::ScriptInitEnv* env_ = nullptr;
    vm::VMObject* nativesGlobal_ = nullptr;
    Atom globalAtom_ = 0;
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
}

TEST_F(NativeCallTest, ThunksConvertArgumentsAndFillDefaults)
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
        {"an object where a String is declared converts, a Namespace does not",
         [&] { invoke(counter, "label", {counter}); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work), c.error) << c.what;
}

} // namespace
} // namespace vmtest
