#include "BuiltinFixture.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "vm/abc/Multiname.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/CollectorSettings.h"
#include "gc/GCRoot.h"

#include <vector>

namespace builtintest {

struct BuiltinTest::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*)) {}
    vm::Toplevel* toplevel = nullptr;
    gc::GCRoot root;
};

void BuiltinTest::SetUp()
{
    session_ = new vmtest::HeapSession(collectorSettings);
    collector = session_->collector();
    core = new vmtest::BootCore(collector);
    roots = new Roots(collector);
    ASSERT_EQ(thrown([&] {
                  core->initialize(0);
                  roots->toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
              }),
              "");
    toplevel = roots->toplevel;
    outerFrame_ = new vm::TryFrame(core);
    outerFrame_->catchAction = vm::TryFrame::kCatchHere;
}

void BuiltinTest::TearDown()
{
    delete outerFrame_;
    delete roots;
    delete core;
    delete session_;
}

bool BuiltinTest::threw(const std::function<void()>& work)
{
    return vmtest::threwScriptError(core, work);
}

std::string BuiltinTest::thrown(const std::function<void()>& work)
{
    return threw(work) ? text(core->currentException->value) : "";
}

vm::Atom BuiltinTest::caught(const std::function<void()>& work)
{
    return threw(work) ? core->currentException->value : vm::kUndefinedAtom;
}

std::string BuiltinTest::text(vm::Atom atom)
{
    return vmtest::textOf(core, atom);
}

vm::Atom BuiltinTest::str(const char* value)
{
    return core->internConstantString(value)->toAtom();
}

vm::Atom BuiltinTest::mainGlobal(const char* name)
{
    vm::VMObject* global = toplevel->mainScriptEnv()->global();
    intptr_t binding = global->traits()->getBindings()->findByName(core->internConstantString(name));
    return global->getSlotAtom(vm::TraitsBindings::idOf(binding));
}

vm::Atom BuiltinTest::get(vm::Atom object, const char* name)
{
    return toplevel->getPublicProperty(object, core->internConstantString(name));
}

vm::Atom BuiltinTest::call(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {object};
    argv.insert(argv.end(), args);
    vm::Multiname multiname;
    toplevel->publicName(core->internConstantString(name), multiname);
    vm::VTable* vtable = toplevel->vtableOfAtom(object);
    return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                       toplevel->lookupBinding(vtable->traits(), &multiname));
}

vm::VMObject* BuiltinTest::prototypeOf(int32_t classId)
{
    vm::ClassClosure* c = toplevel->getClass(classId);
    return c ? c->prototype() : nullptr;
}

vm::Atom BuiltinTest::qs3(vm::Atom object, const char* name, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {object};
    argv.insert(argv.end(), args);
    vm::Multiname multiname;
    multiname.name = core->internConstantString(name);
    multiname.ns = vm::atomPointer(mainGlobal("QS3"));
    multiname.flags = vm::Multiname::kQualified;
    vm::VTable* vtable = toplevel->vtableOfAtom(object);
    return toplevel->callBoundProperty(object, &multiname, int32_t(args.size()), argv.data(), vtable,
                                       toplevel->lookupBinding(vtable->traits(), &multiname));
}

vm::Atom BuiltinTest::callPrototype(int32_t classId, const char* name, vm::Atom self,
                                   std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {self};
    argv.insert(argv.end(), args);
    vm::Atom function = get(prototypeOf(classId)->toAtom(), name);
    return toplevel->callValue(function, int32_t(args.size()), argv.data());
}

vm::Atom BuiltinTest::classAtom(int32_t classId)
{
    return toplevel->getClass(classId)->toAtom();
}

vm::Atom BuiltinTest::construct(int32_t classId, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {classAtom(classId)};
    argv.insert(argv.end(), args);
    return toplevel->getClass(classId)->construct(int32_t(args.size()), argv.data());
}

vm::Atom BuiltinTest::callClass(int32_t classId, std::initializer_list<vm::Atom> args)
{
    std::vector<vm::Atom> argv {classAtom(classId)};
    argv.insert(argv.end(), args);
    return toplevel->getClass(classId)->call(int32_t(args.size()), argv.data());
}

vm::Atom BuiltinTest::plainObject()
{
    return construct(vm::kClassObject, {});
}

vm::Atom BuiltinTest::num(double value)
{
    return core->doubleToAtom(value);
}

vm::Atom BuiltinTest::integer(int32_t value)
{
    return vm::integerAtom(value);
}

double BuiltinTest::number(vm::Atom value)
{
    return core->atomToNumber(value);
}

} // namespace builtintest
