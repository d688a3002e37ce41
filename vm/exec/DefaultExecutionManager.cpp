#include "vm/exec/DefaultExecutionManager.h"

#include "vm/abc/BlockRecords.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CodeWriter.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/Invoker.h"
#include "vm/exec/VerifyAllWriter.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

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

void DefaultExecutionManager::enqueueMethod(MethodInfo* method)
{
    if (!method || (method->flags() & (MethodInfo::kVerified | MethodInfo::kQueued)))
        return;
    method->setFlags(MethodInfo::kQueued);
    methodQueue_.push_back(method);
}

void DefaultExecutionManager::enqueueTraits(Traits* traits)
{
    if (!traits || traits->isInterface())
        return;
    for (Traits* queued : traitsQueue_) {
        if (queued == traits)
            return;
    }
    traitsQueue_.push_back(traits);
}

void DefaultExecutionManager::verifyMethod(MethodInfo* method, Toplevel* toplevel, BlockEnv* blockEnv)
{
    method->resolveSignature(true);
    if (method->isNative() || method->compiledCode() || !method->bodyPosition())
        return;
    NullWriter end;
    VerifyAllWriter front(this, method->pool(), &end);
    Interpreter::verifyMethod(method, toplevel, blockEnv, &front);
}

namespace {

// Whether the scope a method runs in is known yet: a function bound to its scope, an initializer,
// or a method of a type whose declaring scope is set.
bool scopeKnown(MethodInfo* method)
{
    if (method->flags() & MethodInfo::kFunctionClosure)
        return true;
    Traits* declarer = method->declaringTraits();
    return declarer && (declarer->init() == method || declarer->declaringScope());
}

} // namespace

void DefaultExecutionManager::notifyPoolPrepared(Toplevel* toplevel, BlockEnv* blockEnv)
{
    if (!core_->options.verifyAll)
        return;
    // What is left when the loop ends, or when a VerifyError leaves it, is verified on its first
    // call; the queues must not outlive the block.
    struct QueueReset {
        DefaultExecutionManager* manager;
        ~QueueReset() { manager->clearQueues(); }
    } reset {this};
    PoolObject* pool = blockEnv->pool();
    for (uint32_t i = 0; i < pool->scriptCount(); ++i)
        enqueueTraits(pool->scriptAt(i));
    std::vector<MethodInfo*> deferred;
    deferred.reserve(128);
    for (;;) {
        while (!traitsQueue_.empty()) {
            Traits* traits = traitsQueue_.front();
            traitsQueue_.erase(traitsQueue_.begin());
            traits->resolve(true);
            enqueueMethod(traits->init());
            TraitsBindings* bindings = traits->getBindings();
            for (uint32_t i = 0; bindings && i < bindings->methodCount(); ++i)
                enqueueMethod(bindings->method(i));
        }
        int32_t verified = 0;
        while (!methodQueue_.empty()) {
            MethodInfo* method = methodQueue_.back();
            methodQueue_.pop_back();
            if (method->flags() & MethodInfo::kVerified)
                continue;
            if (!scopeKnown(method)) {
                deferred.push_back(method);
                continue;
            }
            verifyMethod(method, toplevel, blockEnv);
            method->setFlags(MethodInfo::kVerified);
            method->clearFlags(MethodInfo::kQueued);
            ++verified;
        }
        methodQueue_.swap(deferred);
        deferred.clear();
        if (!verified)
            break;
    }
}

void DefaultExecutionManager::clearQueues()
{
    for (MethodInfo* method : methodQueue_)
        method->clearFlags(MethodInfo::kQueued);
    methodQueue_.clear();
    traitsQueue_.clear();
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
