// The compiled bodies of the benchmark block: each workload as compiler output would run it, with
// typed slots read by offset, dynamic properties and calls of unknown values through the aot
// entries, and calls of methods through the receiver's vtable and the method environment's entry;
// the builtin String, Array and JSON natives are reached by their public names. Each workload and
// each method its loops call comes in two forms, without line marks and with them as a debuggable
// block is compiled; benchLineMarks picks the form at every call.

#include "BenchprogramBenchBodies.h"
#include "BenchLineMarks.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/PropertyCache.h"
#include "vm/objects/ValueCallCache.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <cmath>
#include <optional>
#include <type_traits>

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

// A name made once per call site, the way a block's pool holds it.
#define BENCH_NAME_ONCE(make)                      \
    ([&]() {                                       \
        static const Multiname* name = make;       \
        return name;                               \
    }())

Multiname* publicName(MethodEnv* env, const char* local)
{
    auto* m = new Multiname();
    env->toplevel()->publicName(env->core()->internConstantString(local), *m);
    return m;
}

// A method of a builtin class in its QS3 namespace, which compiled code of a typed receiver binds
// directly (push and sort of Array) instead of the prototype's function of the same name.
Multiname* qs3Name(MethodEnv* env, const char* local)
{
    auto* m = new Multiname();
    m->name = env->core()->internConstantString(local);
    m->ns = BuiltinScript::qs3Namespace(env);
    m->flags = Multiname::kQualified;
    return m;
}

// A public name of the builtin library (String, push, JSON, ...).
#define BENCH_PUBLIC(env, local) BENCH_NAME_ONCE(publicName(env, local))
#define BENCH_QS3(env, local) BENCH_NAME_ONCE(qs3Name(env, local))

// The value of a global definition of the builtin library, as findpropstrict then getproperty.
Atom lex(MethodFrame* frame, MethodEnv* env, const Multiname* name)
{
    return aotGetProperty(frame, name, env->finddef(name)->toAtom());
}

// The reference set's generator: seed = (seed * 1103515245 + 12345) % 2^31, answered over 2^31.
struct Lcg {
    double seed;
    double operator()()
    {
        seed = aotModulo(seed * 1103515245 + 12345, 2147483648.0);
        return seed / 2147483648.0;
    }
};

VMObject* construct(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    return static_cast<VMObject*>(atomPointer(aotConstructProperty(frame, name, count, argv)));
}


// What a debuggable block's compiled method does beyond its work: it reads the core's debugger
// at entry (a core has it for its whole life) and, with one, makes and links its call record for
// the method's run, naming its file, and hands the record to the mark before each statement.
template <bool kMarks>
class Marks {
public:
    Marks(VMCore* core, MethodEnv* env)
    {
        if constexpr (kMarks) {
            if (core->debugger) {
                static const uint32_t file = fileIndex(env);
                aotDebugEnter(env, &node_.emplace(), nullptr, nullptr, nullptr, file);
            }
        }
    }
    ~Marks()
    {
        if constexpr (kMarks) {
            if (node_)
                aotDebugExit(&*node_);
        }
    }
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;

    void line([[maybe_unused]] int32_t n)
    {
        if constexpr (kMarks) {
            if (node_)
                aotDebugLine(&*node_, n);
        }
    }

private:
    // The block's package name stands in for its source file's.
    static uint32_t fileIndex(MethodEnv* env)
    {
        PoolObject* pool = env->blockEnv()->pool();
        for (uint32_t i = 1; i < pool->stringCount(); ++i) {
            if (pool->stringAt(i)->equalsLatin1("bench"))
                return i;
        }
        return 0;
    }

    struct NoRecord {};
    // Made only under a debugger: code without one stores nothing into a record, not even its
    // link state.
    [[no_unique_address]] std::conditional_t<kMarks, std::optional<ScriptStackNode>, NoRecord> node_;
};

} // namespace

bool benchLineMarks = false;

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
Atom Bodies::Order_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Held4_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Held4_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Flat4_staticInit(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Flat4_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Order_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }

template <bool kMarks>
static double numericBody(double x, double y, MethodEnv* env)
{
    Marks<kMarks> marks(env->core(), env);
    marks.line(40);
    return x - y;
}

double Bodies::Order_prototype_numeric(Atom, double x, double y, MethodEnv* env)
{
    return benchLineMarks ? numericBody<true>(x, y, env) : numericBody<false>(x, y, env);
}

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

template <bool kMarks>
static int32_t addBody(VMObject* self, int32_t a, int32_t b, MethodEnv* env)
{
    Marks<kMarks> marks(env->core(), env);
    int32_t& acc = BENCH_SLOT(int32_t, self, "acc");
    marks.line(20);
    acc = (acc + a * b) % 65521;
    marks.line(21);
    return acc;
}

int32_t Bodies::C_add(VMObject* self, int32_t a, int32_t b, MethodEnv* env)
{
    return benchLineMarks ? addBody<true>(self, a, b, env) : addBody<false>(self, a, b, env);
}

// n += k, on the global variable of the closure's defining script.
template <bool kMarks>
static int32_t plusBody(int32_t k, MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(24);
    Atom global = env->scope()->scopeAt(0);
    const Multiname* n = BENCH_NAME(env, "n");
    static thread_local PropertyCache getN;
    static thread_local PropertyCache setN;
    int32_t value = aotToInt32(&frame, aotGetPropertyCached(&frame, &getN, n, global)) + k;
    aotSetPropertyCached(&frame, &setN, n, global, integerAtom(value));
    return value;
}

int32_t Bodies::C_prototype_plus(Atom, int32_t k, MethodEnv* env)
{
    return benchLineMarks ? plusBody<true>(k, env) : plusBody<false>(k, env);
}

template <bool kMarks>
static void node3Body(VMObject* self, int32_t a, int32_t b, Atom c, MethodEnv* env)
{
    Marks<kMarks> marks(env->core(), env);
    marks.line(30);
    BENCH_SLOT(int32_t, self, "a") = a;
    marks.line(31);
    BENCH_SLOT(int32_t, self, "b") = b;
    marks.line(32);
    atomWriteBarrierRC(self->collector(), self, &BENCH_SLOT(Atom, self, "c"), c);
}

Atom Bodies::Node3_construct(VMObject* self, int32_t a, int32_t b, Atom c, MethodEnv* env)
{
    if (benchLineMarks)
        node3Body<true>(self, a, b, c, env);
    else
        node3Body<false>(self, a, b, c, env);
    return kUndefinedAtom;
}

template <bool kMarks>
static int32_t propsBody(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(50);
    Atom argv[1] = {self->toAtom()};
    VMObject* o = construct(&frame, BENCH_NAME(env, "P"), 1, argv);
    const Multiname* extra = BENCH_PUBLIC(env, "extra");
    aotSetProperty(&frame, extra, o->toAtom(), integerAtom(0));
    double& x = BENCH_SLOT(double, o, "x");
    int32_t& y = BENCH_SLOT(int32_t, o, "y");
    static thread_local PropertyCache getExtra;
    static thread_local PropertyCache setExtra;
    marks.line(51);
    for (int32_t i = 0; i < 10000000; ++i) {
        marks.line(52);
        x = x + y;
        marks.line(53);
        y = (y + 1) & 1023;
        marks.line(54);
        int32_t e = aotToInt32(&frame, aotGetPropertyCached(&frame, &getExtra, extra, o->toAtom()));
        aotSetPropertyCached(&frame, &setExtra, extra, o->toAtom(), integerAtom(e ^ i));
    }
    marks.line(56);
    double e = aotToNumber(&frame, aotGetProperty(&frame, extra, o->toAtom()));
    return int32_t(std::fmod(x + e, 1000003));
}

int32_t Bodies::bench_props(VMObject* self, MethodEnv* env)
{
    return benchLineMarks ? propsBody<true>(self, env) : propsBody<false>(self, env);
}

template <bool kMarks>
static int32_t callsBody(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(60);
    Atom argv[3] = {self->toAtom(), kUndefinedAtom, kUndefinedAtom};
    VMObject* c = construct(&frame, BENCH_NAME(env, "C"), 1, argv);
    static const uint32_t addId = TraitsBindings::idOf(bindingOf(c, "add"));
    int32_t s = 0;
    // C is not final: each call dispatches through the receiver's vtable and, the static types
    // matching the callee's signature, calls its compiled body with machine values, as compiled
    // code does for an overridable method; a method without one is entered through its environment.
    using AddBody = int32_t (*)(VMObject*, int32_t, int32_t, MethodEnv*);
    marks.line(61);
    for (int32_t i = 0; i < 10000000; ++i) {
        marks.line(62);
        MethodEnv* add = aotMethodEnvOfObject(&frame, addId, c);
        if (CompiledCode body = add->method()->compiledCode()) {
            s = reinterpret_cast<AddBody>(body)(c, i & 255, 3, add);
        } else {
            Atom args[3] = {c->toAtom(), integerAtom(i & 255), integerAtom(3)};
            s = aotAtomToInt32(&frame, add->invoke(2, args));
        }
    }
    marks.line(63);
    aotSetProperty(&frame, BENCH_NAME(env, "n"), self->toAtom(), integerAtom(0));
    Atom scope = self->toAtom();
    Traits* scopeType = self->traits();
    Atom f = aotNewFunction(env, Bodies::MethodId::C_prototype_plus, &scopeType, 0, 1, &scope)->toAtom();
    static thread_local ValueCallCache callPlus;
    marks.line(64);
    for (int32_t i = 0; i < 1000000; ++i) {
        marks.line(65);
        Atom call[2] = {kNullObjectAtom, integerAtom(i & 7)};
        aotCallValueCached(&frame, &callPlus, f, 2, call);
    }
    marks.line(66);
    int32_t n = aotToInt32(&frame, aotGetProperty(&frame, BENCH_NAME(env, "n"), self->toAtom()));
    return (s + n) % 1000003;
}

int32_t Bodies::bench_calls(VMObject* self, MethodEnv* env)
{
    return benchLineMarks ? callsBody<true>(self, env) : callsBody<false>(self, env);
}

template <bool kMarks>
static int32_t allocBody(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(70);
    const Multiname* node3 = BENCH_NAME(env, "Node3");
    const Multiname* push = BENCH_PUBLIC(env, "push");
    const Multiname* length = BENCH_PUBLIC(env, "length");
    static thread_local ConstructSiteCache newNode3;
    static thread_local CallSiteCache pushKept;
    Atom keep = aotNewArray(&frame, 0, nullptr)->toAtom();
    int32_t s = 0;
    marks.line(71);
    for (int32_t i = 0; i < 2000000; ++i) {
        marks.line(72);
        Atom args[4] = {self->toAtom(), integerAtom(i), integerAtom(i + 1), kNullObjectAtom};
        auto* o = static_cast<VMObject*>(atomPointer(aotConstructPropertyCached(&frame, &newNode3, node3, 4, args)));
        marks.line(73);
        if (i % 100 == 0) {
            marks.line(74);
            Atom kept[2] = {keep, o->toAtom()};
            aotCallPropertyCached(&frame, &pushKept, push, 2, kept);
        }
        marks.line(75);
        s += BENCH_SLOT(int32_t, o, "b") & 7;
    }
    marks.line(76);
    int32_t kept = aotToInt32(&frame, aotGetProperty(&frame, length, keep));
    return int32_t((int64_t(s) + kept) % 1000003);
}

int32_t Bodies::bench_alloc(VMObject* self, MethodEnv* env)
{
    return benchLineMarks ? allocBody<true>(self, env) : allocBody<false>(self, env);
}

template <bool kMarks>
static int32_t stringsBody(MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(80);
    const Multiname* string = BENCH_PUBLIC(env, "String");
    const Multiname* fromCharCode = BENCH_PUBLIC(env, "fromCharCode");
    const Multiname* length = BENCH_PUBLIC(env, "length");
    static thread_local PropertyCache readString;
    static thread_local CallSiteCache callFromCharCode;
    static thread_local CallSiteCache callString;
    static thread_local PropertyCache readLength;
    // The definition slot of String, as compiled code fills it once; String itself is read at every use.
    Atom stringScript = env->finddef(string)->toAtom();
    String* s = env->core()->emptyString();
    marks.line(81);
    for (int32_t i = 0; i < 1048576; ++i) {
        marks.line(82);
        Atom args[2] = {aotGetPropertyCached(&frame, &readString, string, stringScript), integerAtom(97 + i % 26)};
        Atom code = aotCallPropertyCached(&frame, &callFromCharCode, fromCharCode, 2, args);
        s = aotCoerceToString(&frame, aotAdd(&frame, s->toAtom(), code));
    }
    marks.line(83);
    int32_t t = 0;
    for (int32_t i = 0; i < 100000; ++i) {
        marks.line(84);
        Atom args[2] = {stringScript, aotDoubleToAtom(env->core(), i * 1.25)};
        Atom text = aotCallPropertyCached(&frame, &callString, string, 2, args);
        t += aotToInt32(&frame, aotGetPropertyCached(&frame, &readLength, length, text));
    }
    marks.line(85);
    Atom charCodeAt[2] = {s->toAtom(), integerAtom(777777)};
    int32_t code = aotToInt32(&frame, aotCallProperty(&frame, BENCH_PUBLIC(env, "charCodeAt"), 2, charCodeAt));
    int32_t n = aotToInt32(&frame, aotGetPropertyCached(&frame, &readLength, length, s->toAtom()));
    return (n + t + code) % 1000003;
}

int32_t Bodies::bench_strings(VMObject*, MethodEnv* env)
{
    return benchLineMarks ? stringsBody<true>(env) : stringsBody<false>(env);
}

template <bool kMarks>
static int32_t sortBody(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(90);
    const Multiname* push = BENCH_QS3(env, "push");
    const Multiname* sort = BENCH_QS3(env, "sort");
    Lcg r {12345};
    static thread_local CallSiteCache pushNumber;
    static thread_local CallSiteCache pushKey;
    Atom a = aotNewArray(&frame, 0, nullptr)->toAtom();
    marks.line(91);
    for (int32_t i = 0; i < 200000; ++i) {
        marks.line(92);
        Atom args[2] = {a, aotDoubleToAtom(env->core(), r() * 1e6)};
        aotCallPropertyCached(&frame, &pushNumber, push, 2, args);
    }
    Atom scope = self->toAtom();
    Traits* scopeType = self->traits();
    Atom numeric = aotNewFunction(env, Bodies::MethodId::Order_prototype_numeric, &scopeType, 0, 1, &scope)->toAtom();
    marks.line(93);
    Atom sortA[2] = {a, numeric};
    aotCallProperty(&frame, sort, 2, sortA);
    String* k = env->core()->internConstantString("k");
    Atom b = aotNewArray(&frame, 0, nullptr)->toAtom();
    marks.line(94);
    for (int32_t i = 0; i < 100000; ++i) {
        marks.line(95);
        Atom key = aotDoubleToAtom(env->core(), std::floor(r() * 1e9));
        Atom args[2] = {b, aotConcatStrings(&frame, k, aotToString(&frame, key))->toAtom()};
        aotCallPropertyCached(&frame, &pushKey, push, 2, args);
    }
    marks.line(96);
    Atom sortB[1] = {b};
    aotCallProperty(&frame, sort, 1, sortB);
    double middle = aotToNumber(&frame, aotGetUintProperty(&frame, 100000, a));
    Atom key = aotGetUintProperty(&frame, 50000, b);
    int32_t keyLength = aotToInt32(&frame, aotGetProperty(&frame, BENCH_PUBLIC(env, "length"), key));
    return int32_t(aotModulo(std::floor(middle), 1000003)) + keyLength;
}

int32_t Bodies::bench_sort(VMObject* self, MethodEnv* env)
{
    return benchLineMarks ? sortBody<true>(self, env) : sortBody<false>(self, env);
}

template <bool kMarks>
static int32_t jsonBody(MethodEnv* env)
{
    AotFrame frame(env);
    Marks<kMarks> marks(frame.core, env);
    marks.line(100);
    VMCore* core = env->core();
    const Multiname* push = BENCH_PUBLIC(env, "push");
    const Multiname* length = BENCH_PUBLIC(env, "length");
    Atom id = core->internConstantString("id")->toAtom();
    Atom name = core->internConstantString("name")->toAtom();
    Atom tags = core->internConstantString("tags")->toAtom();
    Atom pos = core->internConstantString("pos")->toAtom();
    Atom ok = core->internConstantString("ok")->toAtom();
    Atom x = core->internConstantString("x")->toAtom();
    Atom y = core->internConstantString("y")->toAtom();
    String* item = core->internConstantString("item");
    Atom tagValues[3] = {core->internConstantString("a")->toAtom(), core->internConstantString("b")->toAtom(),
                         core->internConstantString("c\n\"q\"")->toAtom()};
    Lcg r {777};
    Atom doc = aotNewArray(&frame, 0, nullptr)->toAtom();
    marks.line(101);
    for (int32_t i = 0; i < 6000; ++i) {
        marks.line(102);
        double px = r();
        double py = std::floor(r() * 1000);
        Atom posPairs[4] = {x, aotDoubleToAtom(core, px), y, aotDoubleToAtom(core, py)};
        Atom record[10] = {id, integerAtom(i),
                           name, aotConcatStrings(&frame, item, aotToString(&frame, integerAtom(i)))->toAtom(),
                           tags, aotNewArray(&frame, 3, tagValues)->toAtom(),
                           pos, aotNewObject(&frame, 2, posPairs)->toAtom(),
                           ok, i % 3 == 0 ? kTrueAtom : kFalseAtom};
        marks.line(103);
        Atom args[2] = {doc, aotNewObject(&frame, 5, record)->toAtom()};
        static thread_local CallSiteCache pushRecord;
        aotCallPropertyCached(&frame, &pushRecord, push, 2, args);
    }
    marks.line(104);
    Atom json = lex(&frame, env, BENCH_PUBLIC(env, "JSON"));
    int32_t n = 0;
    for (int32_t k = 0; k < 5; ++k) {
        marks.line(105);
        Atom stringify[2] = {json, doc};
        Atom text = aotCallProperty(&frame, BENCH_PUBLIC(env, "stringify"), 2, stringify);
        n += aotToInt32(&frame, aotGetProperty(&frame, length, text));
        marks.line(106);
        Atom parse[2] = {json, text};
        Atom parsed = aotCallProperty(&frame, BENCH_PUBLIC(env, "parse"), 2, parse);
        n += aotToInt32(&frame, aotGetProperty(&frame, length, parsed));
    }
    return n % 1000003;
}

int32_t Bodies::bench_json(VMObject*, MethodEnv* env)
{
    return benchLineMarks ? jsonBody<true>(env) : jsonBody<false>(env);
}

} // namespace vm
