// The compiled bodies of the test program, written the way compiler output calls the runtime:
// every body pushes its frame record, reaches names through the block's multinames and typed slots
// by offset, and leaves everything its static types do not settle to the aot entries.

#include "TestprogramBlock.h"
#include "TestprogramProgramBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace vm::testprogramProgram {

namespace {

// What the compiler knows statically: the block's multiname indexes and the slot offsets of its
// classes. Both follow from the block's bytes, so they are found once per process.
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

#define PROGRAM_NAME(env, local)                                  \
    ([&]() {                                                      \
        static const uint32_t index = nameIndex(env, local);      \
        return env->blockEnv()->multiname(index);                 \
    }())

uint32_t slotOffsetOf(VMObject* object, const char* local)
{
    TraitsBindings* bindings = object->traits()->getBindings();
    intptr_t binding = bindings->findByName(object->core()->internConstantString(local));
    return bindings->slot(TraitsBindings::idOf(binding)).offset();
}

template <class T>
T& slot(VMObject* object, uint32_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

#define PROGRAM_SLOT(T, object, local)                                  \
    ([&]() -> T& {                                                      \
        static const uint32_t offset = slotOffsetOf(object, local);     \
        return slot<T>(object, offset);                                 \
    }())

Atom atomOf(VMObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

ClassClosure* defineClass(MethodFrame* frame, MethodEnv* env, VMObject* global, uint32_t classId, ClassClosure* base)
{
    Atom scope = global->toAtom();
    Traits* scopeType = global->traits();
    ClassClosure* c = aotNewClass(env, classId, &scopeType, base, 0, 1, &scope);
    Traits* instance = c->instanceTraits();
    Multiname name;
    name.name = instance->name();
    name.ns = instance->ns();
    name.flags = Multiname::kQualified;
    aotInitProperty(frame, &name, global->toAtom(), c->toAtom());
    return c;
}

} // namespace

Atom Bodies::Program_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    Toplevel* toplevel = env->toplevel();
    ClassClosure* object = toplevel->objectClass();
    defineClass(&frame, env, self, TestprogramBlock::ClassId::IGreeter, nullptr);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::ICounter, nullptr);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::IUnused, nullptr);
    ClassClosure* point = defineClass(&frame, env, self, TestprogramBlock::ClassId::Point, object);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Point3, point);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Bag, object);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Lookup, toplevel->getClass(kClassProxy));
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Gauge, object);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Tally, object);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Ticket, object);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Seat, object);
    ClassClosure* array = toplevel->getClass(kClassArray);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::Stack, array);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::DoublingStack, array);
    defineClass(&frame, env, self, TestprogramBlock::ClassId::SealedStack, array);
    aotInitProperty(&frame, PROGRAM_NAME(env, "created"), self->toAtom(), integerAtom(0));
    return kUndefinedAtom;
}

Atom Bodies::Bag_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Gauge_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Lookup_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::Tally_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
int32_t Bodies::Tally_count(VMObject*, MethodEnv*) { return 7; }
Atom Bodies::Stack_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::DoublingStack_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }
Atom Bodies::SealedStack_construct(VMObject*, MethodEnv*) { return kUndefinedAtom; }

uint32_t Bodies::DoublingStack_QS3_push(VMObject* self, Atom* restValues, int32_t restCount, MethodEnv*)
{
    PROGRAM_SLOT(int32_t, self, "pushes") += 1;
    auto* array = static_cast<ArrayObject*>(self);
    for (int32_t i = 0; i < restCount; ++i) {
        array->push(restValues + i, 1);
        array->push(restValues + i, 1);
    }
    return array->getLength();
}

Atom Bodies::Ticket_construct(VMObject* self, int32_t seats, VMObject* owner, String* note, Atom extra, MethodEnv* env)
{
    auto store = [self](const char* local, Atom value) {
        TraitsBindings* bindings = self->traits()->getBindings();
        self->coerceAndSetSlot(TraitsBindings::idOf(bindings->findByName(self->core()->internConstantString(local))), value);
    };
    store("note", note ? note->toAtom() : kNullObjectAtom);
    if (seats < 0)
        env->toplevel()->throwRangeError(1125, env->core()->intToString(seats));
    store("seats", integerAtom(seats));
    store("owner", atomOf(owner));
    store("extra", extra);
    return kUndefinedAtom;
}

Atom Bodies::Seat_construct(VMObject* self, int32_t row, Atom label, int32_t number, MethodEnv* env)
{
    AotFrame frame(env);
    PROGRAM_SLOT(int32_t, self, "row") = row;
    aotSetProperty(&frame, PROGRAM_NAME(env, "label"), self->toAtom(), label);
    if (number < 0)
        env->toplevel()->throwRangeError(1125, env->core()->intToString(number));
    PROGRAM_SLOT(int32_t, self, "number") = number;
    return kUndefinedAtom;
}

Atom Bodies::Lookup_skellan_proxy_getProperty(VMObject*, Atom name, MethodEnv*)
{
    return name;
}

int32_t Bodies::Lookup_skellan_proxy_deleteProperty(VMObject*, Atom, MethodEnv*)
{
    return 0;
}

int32_t Bodies::Lookup_skellan_proxy_nextNameIndex(VMObject*, int32_t index, MethodEnv*)
{
    return index < 3 ? index + 1 : 0;
}

String* Bodies::Lookup_skellan_proxy_nextName(VMObject*, int32_t index, MethodEnv* env)
{
    AotFrame frame(env);
    return aotConcatStrings(&frame, env->core()->internConstantString("n"), env->core()->intToString(index));
}

Atom Bodies::Point_construct(VMObject* self, double x, double y, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    aotSetProperty(&frame, PROGRAM_NAME(env, "x"), self->toAtom(), core->doubleToAtom(x));
    aotSetProperty(&frame, PROGRAM_NAME(env, "y"), self->toAtom(), core->doubleToAtom(y));
    aotSetProperty(&frame, PROGRAM_NAME(env, "label"), self->toAtom(), core->internConstantString("p")->toAtom());
    aotSetProperty(&frame, PROGRAM_NAME(env, "tag"), self->toAtom(), kUndefinedAtom);
    return kUndefinedAtom;
}

double Bodies::Point_length(VMObject* self, MethodEnv*)
{
    double x = PROGRAM_SLOT(double, self, "x");
    double y = PROGRAM_SLOT(double, self, "y");
    return std::sqrt(x * x + y * y);
}

String* Bodies::Point_greet(VMObject* self, String* name, MethodEnv* env)
{
    AotFrame frame(env);
    String* label = PROGRAM_SLOT(String*, self, "label");
    String* text = aotConcatStrings(&frame, env->core()->internConstantString("Hello, "), name);
    return aotConcatStrings(&frame, aotConcatStrings(&frame, text, env->core()->internConstantString(" from ")), label);
}

int32_t Bodies::Point_count(VMObject* self, MethodEnv*)
{
    return PROGRAM_SLOT(int32_t, self, "hits");
}

double Bodies::Point_get_sum(VMObject* self, MethodEnv*)
{
    return PROGRAM_SLOT(double, self, "x") + PROGRAM_SLOT(double, self, "y");
}

Atom Bodies::Point_set_scale(VMObject* self, double value, MethodEnv*)
{
    PROGRAM_SLOT(double, self, "x") *= value;
    PROGRAM_SLOT(double, self, "y") *= value;
    return kUndefinedAtom;
}

int32_t Bodies::Point_addHits(VMObject* self, int32_t n, MethodEnv*)
{
    int32_t& hits = PROGRAM_SLOT(int32_t, self, "hits");
    hits = int32_t(uint32_t(hits) + uint32_t(n));
    return hits;
}

uint32_t Bodies::Point_addUnsigned(VMObject*, uint32_t n, MethodEnv*)
{
    return n;
}

int32_t Bodies::Point_pair(VMObject*, int32_t a, int32_t b, MethodEnv*)
{
    return a * 10 + b;
}

// The closure reads k from the object literal makeAdder captured as its innermost scope.
// A method that reads `arguments`: the invoker hands such a body the whole atom array (receiver first).
VMObject* Bodies::Point_argumentsOf(VMObject*, int32_t, Atom* argv, int32_t argc, MethodEnv* env)
{
    AotFrame frame(env);
    return aotCreateArguments(env, argv, argc);
}

Atom Bodies::Point_prototype_adder(Atom, Atom value, MethodEnv* env)
{
    AotFrame frame(env);
    ScopeChain* scope = env->scope();
    Atom captured = scope->scopeAt(scope->size() - 1);
    Atom k = aotGetProperty(&frame, PROGRAM_NAME(env, "k"), captured);
    return aotAdd(&frame, k, value);
}

Atom Bodies::Point3_construct(VMObject* self, double x, double y, double z, MethodEnv* env)
{
    AotFrame frame(env);
    MethodEnv* superInit = env->vtable()->base()->init();
    Point_construct(self, x, y, superInit);
    PROGRAM_SLOT(double, self, "z") = z;
    return kUndefinedAtom;
}

double Bodies::Point3_length(VMObject* self, MethodEnv*)
{
    double x = PROGRAM_SLOT(double, self, "x");
    double y = PROGRAM_SLOT(double, self, "y");
    double z = PROGRAM_SLOT(double, self, "z");
    return std::sqrt(x * x + y * y + z * z);
}

int32_t Bodies::Point3_count(VMObject* self, MethodEnv*)
{
    return PROGRAM_SLOT(int32_t, self, "hits") + 100;
}

VMObject* Bodies::program_makePoint(VMObject* self, double x, double y, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    VMObject* definitions = aotFillDefinitionSlotIfEmpty(aotDefinitionSlot(&frame, nameIndex(env, "Point")), &frame);
    Atom argv[3] = {definitions->toAtom(), core->doubleToAtom(x), core->doubleToAtom(y)};
    Atom point = aotConstructProperty(&frame, PROGRAM_NAME(env, "Point"), 3, argv);
    const Multiname* created = PROGRAM_NAME(env, "created");
    Atom count = aotGetProperty(&frame, created, self->toAtom());
    aotSetProperty(&frame, created, self->toAtom(), aotAdd(&frame, count, integerAtom(1)));
    return aotCoerceToType(env, point, env->blockEnv()->pool()->classAt(TestprogramBlock::ClassId::Point)->instanceTraits());
}

double Bodies::program_unsafeLength(VMObject*, VMObject* p, MethodEnv* env)
{
    AotFrame frame(env);
    Atom argv[1] = {atomOf(p)};
    return aotAtomToDouble(&frame, aotCallProperty(&frame, PROGRAM_NAME(env, "length"), 1, argv));
}

// try { return p.length(); } catch (e:TypeError) { lastError = e; return -1; }
double Bodies::program_safeLength(VMObject* self, VMObject* p, MethodEnv* env)
{
    AotFrame frame(env);
    static const AotExceptionHandler handlers[1] = {
        {0, 2, 0, {uint8_t(nameIndex(env, "TypeError")), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    Traits* catchTypes[1] = {nullptr};
    int32_t position = 0;
    TryFrame tryFrame(env->core());
    try {
        position = 1;
        Atom argv[1] = {atomOf(p)};
        Atom length = aotCallProperty(&frame, PROGRAM_NAME(env, "length"), 1, argv);
        tryFrame.leave();
        return aotAtomToDouble(&frame, length);
    } catch (const ScriptUnwind&) {
        Atom error = kUndefinedAtom;
        aotFindExceptionHandler(env, &tryFrame, position, 1, handlers, catchTypes, &error);
        aotSetProperty(&frame, PROGRAM_NAME(env, "lastError"), self->toAtom(), error);
        return -1;
    }
}

int32_t Bodies::program_sumTo(VMObject*, int32_t n, MethodEnv*)
{
    int32_t total = 0;
    for (int32_t i = 1; i <= n; ++i)
        total = int32_t(uint32_t(total) + uint32_t(i));
    return total;
}

double Bodies::program_byValue(VMObject*, double a, double b, MethodEnv*)
{
    return a - b;
}

double Bodies::program_mix(VMObject*, int32_t k, double x, VMObject* p, double y, MethodEnv*)
{
    return k * 1000 + x * 100 + y + (p ? 7 : 0);
}

Atom Bodies::program_makeAdder(VMObject* self, int32_t k, MethodEnv* env)
{
    AotFrame frame(env);
    Atom pair[2] = {env->core()->internConstantString("k")->toAtom(), env->core()->intToAtom(k)};
    VMObject* captured = aotNewObject(&frame, 1, pair);
    Traits* types[2] = {self->traits(), captured->traits()};
    Atom values[2] = {self->toAtom(), captured->toAtom()};
    return aotNewFunction(env, MethodId::Point_prototype_adder, types, 0, 2, values)->toAtom();
}

String* Bodies::program_describe(VMObject*, Atom value, MethodEnv* env)
{
    AotFrame frame(env);
    Atom text = aotAdd(&frame, aotTypeof(&frame, value), env->core()->internConstantString(":")->toAtom());
    return aotToString(&frame, aotAdd(&frame, text, value));
}

VMObject* Bodies::program_restOf(VMObject*, int32_t, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    return aotCreateRestArray(env, restValues, restCount);
}

// return [a, b];
VMObject* Bodies::program_literalOf(VMObject*, Atom a, Atom b, MethodEnv* env)
{
    AotFrame frame(env);
    Atom values[2] = {a, b};
    return aotNewArray(&frame, 2, values);
}

// return a + 2b + 3c + 4d + 5e + 6f + g + (p ? 1000 : 0);
double Bodies::program_weigh(VMObject*, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, uint32_t f, double g,
                             VMObject* p, MethodEnv*)
{
    return a + 2.0 * b + 3.0 * c + 4.0 * d + 5.0 * e + 6.0 * f + g + (p ? 1000 : 0);
}

} // namespace vm::testprogramProgram