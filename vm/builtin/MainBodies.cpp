// The main script of the builtin block: it defines the core classes, sets
// up Object.prototype and stores the global constants and the flags of the
// type description. Also the bodies of Object, Class and Function.

#include "BuiltinBlock.h"
#include "BuiltinMainBodies.h"

#include "gc/GCHeap.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

namespace vm::builtinMain {

namespace {

using ClassId = BuiltinBlock::ClassId;

// A slot of a script's global object or of a class object, by its local name.
void setSlotNamed(VMObject* object, const char* name, Atom value)
{
    String* text = object->core()->internConstantString(name);
    object->coerceAndSetSlot(TraitsBindings::idOf(object->traits()->getBindings()->findByName(text)), value);
}

void setGlobalSlot(VMObject* global, const char* name, Atom value)
{
    setSlotNamed(global, name, value);
}

void storeClassSlot(VMObject* classObject, const char* name, Atom value)
{
    setSlotNamed(classObject, name, value);
}

void storeProperty(VMObject* object, const char* name, Atom value)
{
    object->setAtomProperty(object->core()->internConstantString(name)->toAtom(), value);
}

VMObject* prototypeOrThrow(MethodEnv* env, ClassClosure* c)
{
    VMObject* prototype = c ? c->prototype() : nullptr;
    if (!prototype)
        aotThrowNullPointer(env);
    return prototype;
}

// The String coercion of a property name: null and undefined give a null String.
String* nameOf(MethodEnv* env, Atom value)
{
    return atomIsNullOrUndefined(value) ? nullptr : env->core()->atomToString(value);
}

// Calls the QS3 method of that name of the value's own type.
Atom callQS3(MethodEnv* env, Atom receiver, const char* name, Atom argument)
{
    Toplevel* toplevel = env->toplevel();
    VMCore* core = env->core();
    Multiname multiname;
    multiname.name = core->internConstantString(name);
    multiname.ns = BuiltinScript::qs3Namespace(env);
    multiname.flags = Multiname::kQualified;
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Atom argv[2] = {receiver, argument};
    return toplevel->callBoundProperty(receiver, &multiname, 1, argv, vtable,
                                       toplevel->lookupBinding(vtable->traits(), &multiname));
}

// The value as a function object (TypeError 1034 for any other value).
VMObject* functionOrThrow(MethodEnv* env, Atom value)
{
    bool isObject = atomKind(value) == kObjectTag && !atomIsNull(value);
    VMObject* object = isObject ? static_cast<VMObject*>(atomPointer(value)) : nullptr;
    if (!object || !object->isFunction()) {
        VMCore* core = env->core();
        env->toplevel()->throwTypeError(1034, env->toplevel()->typeNameOfAtom(value),
                                        core->internConstantString("Function"));
    }
    return object;
}

// The value as a namespace: TypeError 1034 for another kind of value, 1009 for null.
Namespace* namespaceOrThrow(MethodEnv* env, Atom value)
{
    if (atomKind(value) != kNamespaceTag && !atomIsNullOrUndefined(value)) {
        VMCore* core = env->core();
        env->toplevel()->throwTypeError(1034, env->toplevel()->typeNameOfAtom(value),
                                        core->internConstantString("Namespace"));
    }
    if (atomIsNullOrUndefined(value))
        aotThrowNullPointer(env);
    return static_cast<Namespace*>(atomPointer(value));
}

bool isPrototypeOfClass(MethodEnv* env, Atom value, int32_t classId)
{
    ClassClosure* c = env->toplevel()->getClass(classId);
    return c && c->prototype() && c->prototype()->toAtom() == value;
}

// Calls a static method of a class by its local name, bypassing the API version of its name.
Atom callStatic(ClassClosure* c, const char* name)
{
    VMCore* core = c->core();
    intptr_t binding = c->traits()->getBindings()->findByName(core->internConstantString(name));
    Atom argv[1] = {c->toAtom()};
    return c->vtable()->methodAt(TraitsBindings::idOf(binding))->invoke(0, argv);
}

} // namespace

Atom Bodies::Main_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    Invoker::storeSlotDefaults(env, self->toAtom());
    ClassClosure* object = BuiltinScript::defineClass(&frame, env, self, ClassId::Object, {});
    BuiltinScript::defineClass(&frame, env, self, ClassId::Class, {object});
    ClassClosure* function = BuiltinScript::defineClass(&frame, env, self, ClassId::Function, {object});
    BuiltinScript::defineClass(&frame, env, self, ClassId::MethodClosure, {object, function});
    for (uint32_t id : {ClassId::Namespace, ClassId::Boolean, ClassId::Number, ClassId::int_, ClassId::uint,
                        ClassId::String, ClassId::Array, ClassId::Vector, ClassId::Vector_object, ClassId::Vector_int,
                        ClassId::Vector_uint, ClassId::Vector_double})
        BuiltinScript::defineClass(&frame, env, self, id, {object});

    callStatic(object, "_init");

    setGlobalSlot(self, "NaN", core->allocDouble(std::numeric_limits<double>::quiet_NaN()));
    setGlobalSlot(self, "Infinity", core->allocDouble(std::numeric_limits<double>::infinity()));
    setGlobalSlot(self, "undefined", kUndefinedAtom);
    // The XML templates of the type description; the first one runs the XML script.
    static const char* const kTemplates[][2] = {
        {"extendsXml", "<extendsClass/>"}, {"implementsXml", "<implementsInterface/>"},
        {"constructorXml", "<constructor/>"}, {"constantXml", "<constant/>"}, {"variableXml", "<variable/>"},
        {"accessorXml", "<accessor/>"}, {"methodXml", "<method/>"}, {"parameterXml", "<parameter/>"},
        {"metadataXml", "<metadata/>"}, {"argXml", "<arg/>"}, {"typeXml", "<type/>"}, {"factoryXml", "<factory/>"}};
    for (const auto& entry : kTemplates) {
        ClassClosure* xml = env->toplevel()->getClass(kClassXML);
        if (!xml)
            aotThrowNullPointer(env);
        Atom argv[2] = {xml->toAtom(), core->internConstantString(entry[1])->toAtom()};
        setGlobalSlot(self, entry[0], xml->construct(1, argv));
    }
    // The type-description flags, in bit order; SKELLAN10_FLAGS is all of them but USE_ITRAITS.
    static const char* const kFlags[] = {"HIDE_NSURI_METHODS", "INCLUDE_BASES",     "INCLUDE_INTERFACES",
                                         "INCLUDE_VARIABLES",  "INCLUDE_ACCESSORS", "INCLUDE_METHODS",
                                         "INCLUDE_METADATA",   "INCLUDE_CONSTRUCTOR", "INCLUDE_TRAITS",
                                         "USE_ITRAITS",        "HIDE_OBJECT"};
    uint32_t all = 0;
    for (uint32_t bit = 0; bit < std::size(kFlags); ++bit) {
        setGlobalSlot(self, kFlags[bit], core->uintToAtom(1u << bit));
        if (std::string_view(kFlags[bit]) != "USE_ITRAITS")
            all |= 1u << bit;
    }
    setGlobalSlot(self, "SKELLAN10_FLAGS", core->uintToAtom(all));
    return kUndefinedAtom;
}

// --- Object ---

Atom Bodies::Object_construct(Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Object_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeClassSlot(self, "length", integerAtom(1));
    return kUndefinedAtom;
}

Atom Bodies::Object_static_init(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Object_static__init(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = self->asClassClosure();
    VMObject* prototype = prototypeOrThrow(env, object);
    storeProperty(prototype, "hasOwnProperty",
                  BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_hasOwnProperty));
    storeProperty(prototype, "propertyIsEnumerable",
                  BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_propertyIsEnumerable));
    storeProperty(prototype, "setPropertyIsEnumerable",
                  BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_setPropertyIsEnumerable));
    storeProperty(prototype, "isPrototypeOf",
                  BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_isPrototypeOf));
    Atom toStringFunction = BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_toString);
    storeProperty(prototype, "toLocaleString", toStringFunction);
    storeProperty(prototype, "toString", toStringFunction);
    storeProperty(prototype, "valueOf",
                  BuiltinScript::newPrototypeFunction(env, object, MethodId::Object_prototype_valueOf));
    Object_static__dontEnumPrototype(self, prototype->toAtom(), env);
    return kUndefinedAtom;
}

Atom Bodies::Object_static__dontEnumPrototype(VMObject*, Atom proto, MethodEnv* env)
{
    AotFrame frame(env);
    BuiltinScript::dontEnumPrototype(env, proto);
    return kUndefinedAtom;
}

int32_t Bodies::Object_QS3_isPrototypeOf(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->toplevel()->objectIsPrototypeOf(self, V);
}

int32_t Bodies::Object_QS3_hasOwnProperty(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->toplevel()->objectHasOwnProperty(self, nameOf(env, V));
}

int32_t Bodies::Object_QS3_propertyIsEnumerable(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->toplevel()->objectPropertyIsEnumerable(self, nameOf(env, V));
}

int32_t Bodies::Object_prototype_hasOwnProperty(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->core()->atomToBoolean(callQS3(env, self, "hasOwnProperty", V));
}

int32_t Bodies::Object_prototype_propertyIsEnumerable(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->core()->atomToBoolean(callQS3(env, self, "propertyIsEnumerable", V));
}

Atom Bodies::Object_prototype_setPropertyIsEnumerable(Atom self, String* name, int32_t enumerable, MethodEnv* env)
{
    AotFrame frame(env);
    env->toplevel()->objectSetPropertyIsEnumerable(self, name, enumerable != 0);
    return kUndefinedAtom;
}

int32_t Bodies::Object_prototype_isPrototypeOf(Atom self, Atom V, MethodEnv* env)
{
    AotFrame frame(env);
    return env->core()->atomToBoolean(callQS3(env, self, "isPrototypeOf", V));
}

String* Bodies::Object_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    return env->toplevel()->objectToString(self);
}

Atom Bodies::Object_prototype_valueOf(Atom self, MethodEnv*)
{
    return self;
}

// --- Class ---

Atom Bodies::Class_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Class_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeClassSlot(self, "length", integerAtom(1));
    return kUndefinedAtom;
}

Atom Bodies::Class_get_prototype(VMObject* self, MethodEnv*)
{
    ClassClosure* c = self->asClassClosure();
    return c && c->prototype() ? c->prototype()->toAtom() : kNullObjectAtom;
}

// --- Function ---

Atom Bodies::Function_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Function_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeClassSlot(self, "length", integerAtom(1));
    ClassClosure* function = self->asClassClosure();
    VMObject* prototype = prototypeOrThrow(env, function);
    Atom toStringFunction = BuiltinScript::newPrototypeFunction(env, function, MethodId::Function_prototype_toString);
    storeProperty(prototype, "toString", toStringFunction);
    storeProperty(prototype, "toLocaleString", toStringFunction);
    storeProperty(prototype, "call",
                  BuiltinScript::newPrototypeFunction(env, function, MethodId::Function_prototype_call));
    storeProperty(prototype, "apply",
                  BuiltinScript::newPrototypeFunction(env, function, MethodId::Function_prototype_apply));
    BuiltinScript::dontEnumPrototype(env, prototype->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::Function_get_prototype(VMObject* self, MethodEnv* env)
{
    return Class_get_prototype(self, env);
}

Atom Bodies::Function_set_prototype(VMObject* self, Atom p, MethodEnv*)
{
    bool isObject = atomKind(p) == kObjectTag && !atomIsNull(p);
    static_cast<FunctionObject*>(self)->setPrototype(isObject ? static_cast<VMObject*>(atomPointer(p)) : nullptr);
    return kUndefinedAtom;
}

int32_t Bodies::Function_get_length(VMObject* self, MethodEnv*)
{
    MethodEnv* callEnv = static_cast<FunctionObject*>(self)->callEnv();
    MethodSignature* signature = callEnv ? callEnv->method()->getSignature() : nullptr;
    return signature ? signature->paramCount : 0;
}

Atom Bodies::Function_QS3_call(VMObject* self, Atom thisArg, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    std::vector<Atom> argv(size_t(restCount) + 1);
    argv[0] = thisArg;
    for (int32_t i = 0; i < restCount; ++i)
        argv[size_t(i) + 1] = restValues[i];
    return self->call(restCount, argv.data());
}

Atom Bodies::Function_QS3_apply(VMObject* self, Atom thisArg, Atom argArray, MethodEnv* env)
{
    AotFrame frame(env);
    if (atomIsNullOrUndefined(argArray))
        return self->call(0, &thisArg);
    ArrayObject* array = ArrayObject::fromAtom(argArray);
    if (!array)
        env->toplevel()->throwTypeError(1116);
    ExecutionManager* manager = env->core()->executionManager;
    if (!manager) {
        // A core without an execution manager (the player's) calls the function as call() does.
        const uint32_t length = array->getLengthProperty();
        if (int32_t(length) < 0)
            gc::GCHeap::abortObjectTooLarge();
        std::vector<Atom> argv(size_t(length) + 1);
        argv[0] = thisArg;
        for (uint32_t i = 0; i < length; ++i)
            argv[size_t(i) + 1] = array->getUintProperty(i);
        return self->call(int32_t(length), argv.data());
    }
    // Every Function instance is a function object; the receiver rule is the function's own.
    Atom receiver = static_cast<FunctionObject*>(self)->receiverFor(thisArg);
    return manager->apply(self->functionCallEnv(), receiver, array);
}

VMObject* Bodies::Function_static_createEmptyFunction(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* function = self->asClassClosure();
    Atom empty = BuiltinScript::newPrototypeFunction(env, function, MethodId::Function_prototype_empty);
    return static_cast<VMObject*>(atomPointer(empty));
}

String* Bodies::Function_prototype_toString(Atom, MethodEnv* env)
{
    return env->core()->internConstantString("function Function() {}");
}

Atom Bodies::Function_prototype_call(Atom self, Atom thisArg, Atom* restValues, int32_t restCount, MethodEnv* env)
{
    AotFrame frame(env);
    VMObject* function = functionOrThrow(env, self);
    Atom args = aotCreateRestArray(env, restValues, restCount)->toAtom();
    return Function_QS3_apply(function, thisArg, args, env);
}

Atom Bodies::Function_prototype_apply(Atom self, Atom thisArg, Atom argArray, MethodEnv* env)
{
    AotFrame frame(env);
    return Function_QS3_apply(functionOrThrow(env, self), thisArg, argArray, env);
}

Atom Bodies::Function_prototype_empty(Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

// --- MethodClosure ---

Atom Bodies::MethodClosure_construct(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::MethodClosure_staticInit(VMObject*, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::MethodClosure_get_prototype(VMObject*, MethodEnv*)
{
    return kNullObjectAtom;
}

Atom Bodies::MethodClosure_set_prototype(VMObject*, Atom, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    env->toplevel()->throwError(kClassReferenceError, 1074, core->internConstantString("prototype"),
                                core->internConstantString("MethodClosure"));
}

// --- Namespace ---

Atom Bodies::Namespace_construct(Namespace*, Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Namespace_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeClassSlot(self, "length", integerAtom(2));
    ClassClosure* namespaceClass = self->asClassClosure();
    VMObject* prototype = prototypeOrThrow(env, namespaceClass);
    storeProperty(prototype, "valueOf",
                  BuiltinScript::newPrototypeFunction(env, namespaceClass, MethodId::Namespace_prototype_valueOf));
    storeProperty(prototype, "toString",
                  BuiltinScript::newPrototypeFunction(env, namespaceClass, MethodId::Namespace_prototype_toString));
    BuiltinScript::dontEnumPrototype(env, prototype->toAtom());
    return kUndefinedAtom;
}

Atom Bodies::Namespace_get_prefix(Namespace* self, MethodEnv*)
{
    return self->prefix();
}

String* Bodies::Namespace_get_uri(Namespace* self, MethodEnv*)
{
    return self->uri();
}

String* Bodies::Namespace_QS3_valueOf(Namespace* self, MethodEnv*)
{
    return self->uri();
}

String* Bodies::Namespace_QS3_toString(Namespace* self, MethodEnv*)
{
    return self->uri();
}

String* Bodies::Namespace_prototype_valueOf(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOfClass(env, self, kClassNamespace))
        return env->core()->internConstantString("");
    return Namespace_get_uri(namespaceOrThrow(env, self), env);
}

String* Bodies::Namespace_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOfClass(env, self, kClassNamespace))
        return env->core()->internConstantString("");
    return Namespace_QS3_toString(namespaceOrThrow(env, self), env);
}

// --- Boolean ---

Atom Bodies::Boolean_construct(Atom, Atom, MethodEnv*)
{
    return kUndefinedAtom;
}

Atom Bodies::Boolean_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    storeClassSlot(self, "length", integerAtom(1));
    ClassClosure* boolean = self->asClassClosure();
    VMObject* prototype = prototypeOrThrow(env, boolean);
    storeProperty(prototype, "toString",
                  BuiltinScript::newPrototypeFunction(env, boolean, MethodId::Boolean_prototype_toString));
    storeProperty(prototype, "valueOf",
                  BuiltinScript::newPrototypeFunction(env, boolean, MethodId::Boolean_prototype_valueOf));
    BuiltinScript::dontEnumPrototype(env, prototype->toAtom());
    return kUndefinedAtom;
}

String* Bodies::Boolean_QS3_toString(Atom self, MethodEnv* env)
{
    return env->core()->internConstantString(self == kTrueAtom ? "true" : "false");
}

int32_t Bodies::Boolean_QS3_valueOf(Atom self, MethodEnv*)
{
    return self == kTrueAtom;
}

String* Bodies::Boolean_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOfClass(env, self, kClassBoolean))
        return env->core()->internConstantString("false");
    if (atomKind(self) != kBooleanTag)
        env->toplevel()->throwTypeError(1004, env->core()->internConstantString("Boolean.prototype.toString"));
    return Boolean_QS3_toString(self, env);
}

int32_t Bodies::Boolean_prototype_valueOf(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    if (isPrototypeOfClass(env, self, kClassBoolean))
        return 0;
    if (atomKind(self) != kBooleanTag)
        env->toplevel()->throwTypeError(1004, env->core()->internConstantString("Boolean.prototype.valueOf"));
    return Boolean_QS3_valueOf(self, env);
}

} // namespace vm::builtinMain
