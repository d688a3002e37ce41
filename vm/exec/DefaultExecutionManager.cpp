#include "vm/exec/DefaultExecutionManager.h"

#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"

#include "gc/GC.h"

#include <cstring>

namespace vm {

Atom DefaultExecutionManager::call(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv)
{
    constexpr int32_t kStackAtoms = 4000 / sizeof(Atom);
    if (argc < kStackAtoms) {
        Atom atoms[kStackAtoms];
        atoms[0] = receiver;
        std::memcpy(atoms + 1, argv, size_t(argc) * sizeof(Atom));
        return env->invoke(argc, atoms);
    }
    gc::GC::ScratchMark mark;
    auto* atoms = static_cast<Atom*>(core_->collector()->scratchPush(size_t(argc + 1) * sizeof(Atom), mark));
    atoms[0] = receiver;
    std::memcpy(atoms + 1, argv, size_t(argc) * sizeof(Atom));
    Atom result = env->invoke(argc, atoms);
    core_->collector()->scratchPopTo(mark);
    return result;
}

} // namespace vm
