#include "ProgramFixture.h"

#include "TestprogramBlock.h"

#include "support/BlockNames.h"
#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include "gc/GCRoot.h"

namespace vmtest {

// What the test holds across collections.
struct ProgramTest::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*) * 3) {}
    vm::Toplevel* toplevel = nullptr;
    vm::VMObject* global = nullptr;
    vm::ScriptInitEnv* programEnv = nullptr;
    gc::GCRoot root;
};

void ProgramTest::start(int32_t collectorMode, vm::CodeContext* context)
{
    gc::CollectorSettings settings;
    settings.mode = collectorMode;
    session_ = new HeapSession(settings);
    collector = session_->collector();
    core = new BootCore(collector);
    roots = new Roots(collector);
    static vm::CompiledBlockDescriptor* const digests[] = {&vm::TestprogramBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(digests);
    ASSERT_EQ(errorOf([&] {
                  core->initialize(0);
                  roots->toplevel = core->createToplevel(nullptr);
                  vm::DomainEnv* parent = roots->toplevel->builtinBlockEnv()->domainEnv();
                  vm::Domain* domain = vm::Domain::create(core, core->builtinDomain);
                  vm::DomainEnv* domainEnv = vm::DomainEnv::create(core, domain, parent);
                  roots->programEnv = core->handleActionBlock(
                      vm::TestprogramBlock::stub, 24, roots->toplevel, domainEnv, context,
                      context ? context->apiVersion() : 0);
                  roots->global = roots->programEnv->ensureRun();
              }),
              0);
    // Scripts errors that a test does not expect fail it as C++ exceptions.
    outerFrame_ = new vm::TryFrame(core);
    outerFrame_->catchAction = vm::TryFrame::kCatchHere;
    toplevel = roots->toplevel;
    global = roots->global;
    programEnv = roots->programEnv;
}

void ProgramTest::TearDown()
{
    delete outerFrame_;
    delete roots;
    delete core;
    delete session_;
}

int32_t ProgramTest::errorOf(const std::function<void()>& work)
{
    if (!threwScriptError(core, work))
        return 0;
    vm::Atom value = thrownValue();
    lastMessage = text(value);
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        return -1;
    return int32_t(vm::atomIntegerValue(get(value, "errorID")));
}

vm::Atom ProgramTest::thrownValue() const
{
    return core->currentException ? core->currentException->value : vm::kUndefinedAtom;
}

const vm::Multiname* ProgramTest::programName(const char* local)
{
    return vmtest::multinameNamed(programEnv->blockEnv(), local);
}

vm::Atom ProgramTest::str(const char* value)
{
    return core->internConstantString(value)->toAtom();
}

std::string ProgramTest::text(vm::Atom atom)
{
    return textOf(core, atom);
}

const vm::Multiname* ProgramTest::nameFor(vm::Atom object, const char* name, vm::Multiname& publicName)
{
    const vm::Multiname* own = programName(name);
    vm::VTable* vtable = toplevel->vtableOfAtom(object);
    if (own && toplevel->lookupBinding(vtable->traits(), own))
        return own;
    toplevel->publicName(core->internConstantString(name), publicName);
    return &publicName;
}

vm::Atom ProgramTest::get(vm::Atom object, const char* name)
{
    vm::Multiname m;
    return toplevel->getProperty(object, nameFor(object, name, m), toplevel->vtableOfAtom(object));
}

void ProgramTest::set(vm::Atom object, const char* name, vm::Atom value)
{
    vm::Multiname m;
    toplevel->setProperty(object, nameFor(object, name, m), value, toplevel->vtableOfAtom(object));
}

vm::Atom ProgramTest::call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {object};
    argv.insert(argv.end(), args);
    vm::Multiname m;
    const vm::Multiname* multiname = nameFor(object, name, m);
    vm::VTable* vtable = toplevel->vtableOfAtom(object);
    return toplevel->callBoundProperty(object, multiname, int32_t(args.size()), argv.data(), vtable,
                                       toplevel->lookupBinding(vtable->traits(), multiname));
}

vm::Atom ProgramTest::callGlobal(const char* name, std::initializer_list<vm::Atom> args)
{
    return call(global->toAtom(), name, args);
}

vm::Atom ProgramTest::construct(const char* className, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {global->toAtom()};
    argv.insert(argv.end(), args);
    return toplevel->constructProperty(programName(className), int32_t(args.size()), argv.data(),
                                       global->vtable());
}

} // namespace vmtest
