// The compiled bodies of the benchmark block: each workload as compiler output would run it, with
// typed slots read by offset, dynamic properties and calls of unknown values through the aot
// entries, and calls of known methods through the method's direct entry.

#include "BenchprogramBenchBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <cmath>

namespace vm {

namespace {

using Bodies = BenchprogramBenchBodies;

uint32_t nameIndex(MethodEnv* env, const char* local)
{
    PoolObject* pool = env->blockEnv()->pool();
    for (uint32_t i = 1; i < pool->multinameCount(); ++i) {
        Multiname m;
        pool->decodeMultinameAt(i, m);
        if (m.name && m.name->equalsLatin1(local))
            return i;
    }
    return 0;
}

#define BENCH_NAME(env, local)                                \
    ([&]() {                                                  \
        static const uint32_t index = nameIndex(env, local);  \
        return env->blockEnv()->multiname(index);             \
    }())

intptr_t bindingOf(VMObject* object, const char* local)
{
    return object->traits()->getBindings()->findByName(object->core()->internConstantString(local));
}

#define BENCH_SLOT(T, object, local)                                                                           \
    ([&]() -> T& {                                                                                             \
        static const uint32_t offset =                                                                         \
            object->traits()->getBindings()->slot(TraitsBindings::idOf(bindingOf(object, local))).offset();    \
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);                                \
    }())

VMObject* construct(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    return static_cast<VMObject*>(atomPointer(aotConstructProperty(frame, name, count, argv)));
}

} // namespace

Atom Bodies::Bench_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Atom scope = self->toAtom();
    Traits* scopeType = self->traits();
    PoolObject* pool = env->blockEnv()->pool();
    ClassClosure* object = env->toplevel()->objectClass();
    for (uint32_t id = 0; id < pool->classCount(); ++id) {
        Traits* instance = pool->classAt(id)->instanceTraits();
        ClassClosure* c = aotNewClass(env, id, &scopeType, instance->isInterface() ? nullptr : object, 0, 1, &scope);
        Multiname name;
        name.name = instance->name();
        name.ns = instance->ns();
        name.flags = Multiname::kQualified;
        aotInitProperty(&frame, &name, scope, c->toAtom());
    }
    return kUndefinedAtom;
}

Atom Bodies::IAdder_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::P_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::C_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Node3_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Names_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Names_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }

Atom Bodies::P_construct(VMObject* self, MethodEnv*)
{
    BENCH_SLOT(double, self, "x") = 1;
    BENCH_SLOT(int32_t, self, "y") = 2;
    return kUndefinedAtom;
}

Atom Bodies::C_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

int32_t Bodies::C_add(VMObject* self, int32_t a, int32_t b, MethodEnv*)
{
    int32_t& acc = BENCH_SLOT(int32_t, self, "acc");
    acc = (acc + a * b) % 65521;
    return acc;
}

// n += k, on the global variable of the closure's defining script.
int32_t Bodies::C_prototype_plus(Atom, int32_t k, MethodEnv* env)
{
    AotFrame frame(env);
    Atom global = env->scope()->scopeAt(0);
    const Multiname* n = BENCH_NAME(env, "n");
    int32_t value = aotToInt32(&frame, aotGetProperty(&frame, n, global)) + k;
    aotSetProperty(&frame, n, global, integerAtom(value));
    return value;
}

Atom Bodies::Node3_construct(VMObject* self, int32_t a, int32_t b, Atom c, MethodEnv*)
{
    BENCH_SLOT(int32_t, self, "a") = a;
    BENCH_SLOT(int32_t, self, "b") = b;
    atomWriteBarrierRC(self->collector(), self, &BENCH_SLOT(Atom, self, "c"), c);
    return kUndefinedAtom;
}

int32_t Bodies::bench_props(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Atom argv[1] = {self->toAtom()};
    VMObject* o = construct(&frame, BENCH_NAME(env, "P"), 1, argv);
    const Multiname* extra = BENCH_NAME(env, "extra");
    aotSetProperty(&frame, extra, o->toAtom(), integerAtom(0));
    double& x = BENCH_SLOT(double, o, "x");
    int32_t& y = BENCH_SLOT(int32_t, o, "y");
    for (int32_t i = 0; i < 10000000; ++i) {
        x = x + y;
        y = (y + 1) & 1023;
        int32_t e = aotToInt32(&frame, aotGetProperty(&frame, extra, o->toAtom()));
        aotSetProperty(&frame, extra, o->toAtom(), integerAtom(e ^ i));
    }
    double e = aotToNumber(&frame, aotGetProperty(&frame, extra, o->toAtom()));
    return int32_t(std::fmod(x + e, 1000003));
}

int32_t Bodies::bench_calls(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Atom argv[3] = {self->toAtom(), kUndefinedAtom, kUndefinedAtom};
    VMObject* c = construct(&frame, BENCH_NAME(env, "C"), 1, argv);
    static const uint32_t addId = TraitsBindings::idOf(bindingOf(c, "add"));
    MethodEnv* add = aotMethodEnvOfReceiver(&frame, addId, c->toAtom());
    int32_t s = 0;
    for (int32_t i = 0; i < 10000000; ++i)
        s = C_add(c, i & 255, 3, add);
    aotSetProperty(&frame, BENCH_NAME(env, "n"), self->toAtom(), integerAtom(0));
    Atom scope = self->toAtom();
    Traits* scopeType = self->traits();
    Atom f = aotNewFunction(env, MethodId::C_prototype_plus, &scopeType, 0, 1, &scope)->toAtom();
    for (int32_t i = 0; i < 1000000; ++i) {
        Atom call[2] = {kNullObjectAtom, integerAtom(i & 7)};
        aotCallValue(&frame, f, 2, call);
    }
    int32_t n = aotToInt32(&frame, aotGetProperty(&frame, BENCH_NAME(env, "n"), self->toAtom()));
    return (s + n) % 1000003;
}

int32_t Bodies::bench_alloc(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Atom argv[1] = {self->toAtom()};
    VMObject* keep = construct(&frame, BENCH_NAME(env, "Names"), 1, argv);
    const Multiname* node3 = BENCH_NAME(env, "Node3");
    uint32_t kept = 0;
    int32_t s = 0;
    for (int32_t i = 0; i < 2000000; ++i) {
        Atom args[4] = {self->toAtom(), integerAtom(i), integerAtom(i + 1), kNullObjectAtom};
        VMObject* o = construct(&frame, node3, 4, args);
        if (i % 100 == 0)
            keep->setUintProperty(kept++, o->toAtom());
        s += BENCH_SLOT(int32_t, o, "b") & 7;
    }
    return int32_t((int64_t(s) + kept) % 1000003);
}

} // namespace vm
