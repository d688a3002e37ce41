// The compiled bodies of the builtin block: the class definitions of its
// script, the prototype methods of Object and Error, the Error constructor
// and the Date and RegExp methods over their natives; every other body of
// the block has nothing to do.

#include "BuiltinBlock.h"
#include "BuiltinBuiltinBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/RegExpObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <vector>

namespace vm {

namespace {

using Bodies = BuiltinBuiltinBodies;

ClassClosure* baseClassOf(Toplevel* toplevel, PoolObject* pool, Traits* instance)
{
    for (uint32_t id = 0; id < pool->classCount(); ++id) {
        if (pool->classAt(id)->instanceTraits() == instance->base())
            return toplevel->classIfCreated(int32_t(id));
    }
    return nullptr;
}

void setPrototypeMethod(MethodEnv* env, ClassClosure* owner, const char* name, uint32_t methodId, Traits* scopeType,
                        Atom scopeValue)
{
    FunctionObject* function = aotNewFunction(env, methodId, &scopeType, 0, 1, &scopeValue);
    Atom key = env->core()->internConstantString(name)->toAtom();
    owner->prototype()->setAtomProperty(key, function->toAtom());
    owner->prototype()->setAtomPropertyIsEnumerable(key, false);
}

uint32_t slotNamed(VMObject* object, const char* name)
{
    String* text = object->core()->internConstantString(name);
    return TraitsBindings::idOf(object->traits()->getBindings()->findByName(text));
}

} // namespace

Atom Bodies::Builtin_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    PoolObject* pool = env->blockEnv()->pool();
    Toplevel* toplevel = env->toplevel();
    Atom global = self->toAtom();
    Traits* scopeType = self->traits();
    for (uint32_t id = 0; id < pool->classCount(); ++id) {
        Traits* instance = pool->classAt(id)->instanceTraits();
        ClassClosure* base = baseClassOf(toplevel, pool, instance);
        ClassClosure* c = aotNewClass(env, id, &scopeType, base, 0, 1, &global);
        Multiname name;
        name.name = instance->name();
        name.ns = instance->ns();
        name.flags = Multiname::kQualified;
        aotInitProperty(&frame, &name, global, c->toAtom());
    }
    setPrototypeMethod(env, toplevel->objectClass(), "toString", MethodId::Object_prototype_toString, scopeType,
                       global);
    setPrototypeMethod(env, toplevel->objectClass(), "valueOf", MethodId::Object_prototype_valueOf, scopeType,
                       global);
    setPrototypeMethod(env, toplevel->getClass(BuiltinBlock::ClassId::Error), "toString",
                       MethodId::Error_prototype_toString, scopeType, global);
    return kUndefinedAtom;
}

String* Bodies::Object_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    if (atomKind(self) == kObjectTag && !atomIsNull(self))
        return static_cast<VMObject*>(atomPointer(self))->objectTypeText();
    String* type = env->toplevel()->typeNameOfAtom(self);
    return core->concatStrings(core->concatStrings(core->internConstantString("[object "), type),
                               core->oneCharString(']'));
}

Atom Bodies::Object_prototype_valueOf(Atom self, MethodEnv*)
{
    return self;
}

Atom Bodies::Class_get_prototype(VMObject* self, MethodEnv*)
{
    ClassClosure* c = self->asClassClosure();
    return c && c->prototype() ? c->prototype()->toAtom() : kUndefinedAtom;
}

Atom Bodies::Function_get_prototype(VMObject* self, MethodEnv* env)
{
    return Class_get_prototype(self, env);
}

Atom Bodies::Function_call(VMObject* self, Atom thisArg, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    std::vector<Atom> argv(size_t(restCount) + 1);
    argv[0] = thisArg;
    for (int32_t i = 0; i < restCount; ++i)
        argv[size_t(i) + 1] = restValues[i];
    return self->call(restCount, argv.data());
}

Atom Bodies::Function_apply(VMObject* self, Atom thisArg, Atom argArray, MethodEnv* env)
{
    AotFrame frame(env);
    if (atomIsNullOrUndefined(argArray))
        return self->call(0, &thisArg);
    ArrayObject* array = ArrayObject::fromAtom(argArray);
    if (!array)
        env->toplevel()->throwTypeError(1116);
    // Every Function instance is a function object; the receiver rule is the function's own.
    Atom receiver = static_cast<FunctionObject*>(self)->receiverFor(thisArg);
    return env->core()->executionManager->apply(self->functionCallEnv(), receiver, array);
}

Atom Bodies::Error_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    AotFrame frame(env);
    self->coerceAndSetSlot(slotNamed(self, "message"), message);
    self->coerceAndSetSlot(slotNamed(self, "name"), self->traits()->name()->toAtom());
    self->coerceAndSetSlot(slotNamed(self, "_errorID"), id);
    return kUndefinedAtom;
}

int32_t Bodies::Error_get_errorID(VMObject* self, MethodEnv* env)
{
    return env->core()->atomToInt32(self->getSlotAtom(slotNamed(self, "_errorID")));
}

String* Bodies::Error_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    String* name = core->atomToString(toplevel->getPublicProperty(self, core->internConstantString("name")));
    Atom message = toplevel->getPublicProperty(self, core->internConstantString("message"));
    String* text = core->atomToString(message);
    if (text->isEmpty())
        return name;
    return core->concatStrings(core->concatStrings(name, core->internConstantString(": ")), text);
}

// --- bodies without work ---

Atom Bodies::Object_construct(Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Object_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Class_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Class_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Function_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Function_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Namespace_construct(Namespace*, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Namespace_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Boolean_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Boolean_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Number_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Number_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::int_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::int_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::uint_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::uint_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::String_construct(String*, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::String_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Array_construct(VMObject*, Atom*, int32_t, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Array_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_object_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_object_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_int_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_int_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_uint_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_uint_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_double_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Vector_double_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::MethodClosure_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::MethodClosure_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Math_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Math_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Error_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::DefinitionError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::DefinitionError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::EvalError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::EvalError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::RangeError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::RangeError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ReferenceError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::ReferenceError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::SecurityError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::SecurityError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::SyntaxError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::SyntaxError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::TypeError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::TypeError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::URIError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::URIError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::VerifyError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::VerifyError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::UninitializedError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::UninitializedError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::ArgumentError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::ArgumentError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IOError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::IOError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::MemoryError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::MemoryError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::IllegalOperationError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::IllegalOperationError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::EOFError_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    return Error_construct(self, message, id, env);
}

Atom Bodies::EOFError_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Date_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Date_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

// Date's getters are fields of the native time value: UTC parts from 0, local parts from 8.
double Bodies::Date_getFullYear(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(8);
}

double Bodies::Date_getMonth(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(9);
}

double Bodies::Date_getDate(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(10);
}

double Bodies::Date_getUTCFullYear(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(0);
}

double Bodies::Date_getUTCMonth(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(1);
}

double Bodies::Date_getUTCDate(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(2);
}

double Bodies::Date_getTimezoneOffset(VMObject* self, MethodEnv*)
{
    return static_cast<DateObject*>(self)->get(16);
}

Atom Bodies::RegExp_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::RegExp_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

int32_t Bodies::RegExp_test(VMObject* self, String* s, MethodEnv*)
{
    return static_cast<RegExpObject*>(self)->exec(s) != kNullObjectAtom;
}

String* Bodies::RegExp_get_source(VMObject* self, MethodEnv*)
{
    return static_cast<RegExpObject*>(self)->source();
}

int32_t Bodies::RegExp_get_global(VMObject* self, MethodEnv*)
{
    return static_cast<RegExpObject*>(self)->global();
}

int32_t Bodies::RegExp_get_lastIndex(VMObject* self, MethodEnv*)
{
    return static_cast<RegExpObject*>(self)->lastIndex();
}

Atom Bodies::JSON_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::JSON_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Walker_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Walker_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::XML_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::XML_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::XMLList_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::XMLList_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::QName_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::QName_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}
} // namespace vm
