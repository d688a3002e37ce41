#include "vm/exec/DefaultExecutionManager.h"

#include "vm/abc/BlockRecords.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

namespace {

// Calls env's entry with the receiver and argc arguments that fill writes behind it; the atoms
// lie on the native stack up to 4000 bytes, else on the collector's scratch stack.
template <typename Fill>
Atom invokeWith(VMCore* core, MethodEnv* env, Atom receiver, int32_t argc, Fill fill)
{
    constexpr int32_t kStackAtoms = 4000 / sizeof(Atom);
    if (argc < kStackAtoms) {
        Atom atoms[kStackAtoms];
        atoms[0] = receiver;
        fill(atoms + 1);
        return env->invoke(argc, atoms);
    }
    gc::GC::ScratchMark mark;
    auto* atoms = static_cast<Atom*>(core->collector()->scratchPush(size_t(argc + 1) * sizeof(Atom), mark));
    atoms[0] = receiver;
    fill(atoms + 1);
    Atom result = env->invoke(argc, atoms);
    core->collector()->scratchPopTo(mark);
    return result;
}

} // namespace

void DefaultExecutionManager::initMethod(MethodInfo* method, const NativeMethodEntry* entry)
{
    if (entry)
        method->setFlags(MethodInfo::kHasNativeEntry);
}

void DefaultExecutionManager::initMethodEnv(MethodEnv* env)
{
    env->entry = Invoker::firstCallEntry;
}

Atom DefaultExecutionManager::apply(MethodEnv* env, Atom receiver, ArrayObject* arguments)
{
    uint32_t length = arguments ? arguments->getLengthProperty() : 0;
    if (int32_t(length) < 0)
        gc::GCHeap::abortObjectTooLarge();
    int32_t argc = int32_t(length);
    return invokeWith(core_, env, receiver, argc, [&](Atom* out) {
        for (int32_t i = 0; i < argc; ++i)
            out[i] = arguments->getUintProperty(uint32_t(i));
    });
}

Atom DefaultExecutionManager::call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv)
{
    return invokeWith(core_, env, receiver, argc,
                      [&](Atom* out) { std::memcpy(out, argv, size_t(argc) * sizeof(Atom)); });
}

} // namespace vm
