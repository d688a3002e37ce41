#include "BuiltinFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <vector>

namespace builtintest {

vm::ExecutionManager* BuiltinCore::createExecutionManager(int32_t)
{
    return new vm::DefaultExecutionManager(this);
}

void BuiltinCore::loadBuiltinBlock()
{
    vm::loadBuiltinBlock(this);
}

struct BuiltinTest::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*)) {}
    vm::Toplevel* toplevel = nullptr;
    gc::GCRoot root;
};

void BuiltinTest::SetUp()
{
    if (!gc::GCHeap::instance()) {
        gc::HeapSettings settings;
        settings.cookie = 0x5A5A1234;
        settings.abortExitCode = 99;
        gc::GCHeap::create(settings);
    }
    gc::CollectorSettings settings;
    collector = new gc::GC(gc::GCHeap::instance(), settings);
    gc::platformEntryLock().lock();
    frame_ = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    scope_ = new gc::GCEnterScope(collector);
    core = new BuiltinCore(collector);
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
    vm::CoreTypes::detach(core);
    delete core;
    delete scope_;
    delete frame_;
    delete collector;
}

std::string BuiltinTest::thrown(const std::function<void()>& work)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
        return "";
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    return text(core->currentException->value);
}

std::string BuiltinTest::text(vm::Atom atom)
{
    vm::String* s = core->atomToString(atom);
    std::string out;
    for (int32_t i = 0; i < s->length(); ++i)
        out += char(s->charAt(i));
    return out;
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

} // namespace builtintest
