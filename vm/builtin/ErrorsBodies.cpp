// The Error family: the constructors, errorID, Error.throwError, the
// toString of Error.prototype, and the script that defines the classes and
// names the prototypes of the four package errors.

#include "BuiltinBlock.h"
#include "BuiltinErrorsBodies.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ErrorClass.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm::builtinErrors {

namespace {

using ClassId = BuiltinBlock::ClassId;

uint32_t slotNamed(VMObject* object, const char* name)
{
    String* text = object->core()->internConstantString(name);
    return TraitsBindings::idOf(object->traits()->getBindings()->findByName(text));
}

Atom constantAtom(MethodEnv* env, const char* text)
{
    return env->core()->internConstantString(text)->toAtom();
}

// The name slot takes the name that the prototype of the given class holds now.
void storeNameOfPrototype(MethodEnv* env, VMObject* self, uint32_t classId)
{
    Toplevel* toplevel = env->toplevel();
    ClassClosure* c = toplevel->getClass(int32_t(classId));
    if (!c || !c->prototype())
        aotThrowNullPointer(env);
    Atom name = toplevel->getPublicProperty(c->prototype()->toAtom(), env->core()->internConstantString("name"));
    self->coerceAndSetSlot(slotNamed(self, "name"), name);
}

} // namespace

Atom Bodies::Errors_scriptInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* object = BuiltinScript::objectClass(env);
    ClassClosure* error = BuiltinScript::defineClass(&frame, env, self, ClassId::Error, {object});
    for (uint32_t id : {ClassId::DefinitionError, ClassId::EvalError, ClassId::RangeError, ClassId::ReferenceError,
                        ClassId::SecurityError, ClassId::SyntaxError, ClassId::TypeError, ClassId::URIError,
                        ClassId::VerifyError, ClassId::UninitializedError, ClassId::ArgumentError})
        BuiltinScript::defineClass(&frame, env, self, id, {object, error});
    ClassClosure* ioError = BuiltinScript::defineClass(&frame, env, self, ClassId::IOError, {object, error});
    ClassClosure* eofError = BuiltinScript::defineClass(&frame, env, self, ClassId::EOFError, {object, error, ioError});
    ClassClosure* memoryError = BuiltinScript::defineClass(&frame, env, self, ClassId::MemoryError, {object, error});
    ClassClosure* illegalOperationError =
        BuiltinScript::defineClass(&frame, env, self, ClassId::IllegalOperationError, {object, error});
    BuiltinScript::setPrototypeValue(ioError, "name", constantAtom(env, "IOError"));
    BuiltinScript::setPrototypeValue(memoryError, "name", constantAtom(env, "MemoryError"));
    BuiltinScript::setPrototypeValue(eofError, "name", constantAtom(env, "EOFError"));
    BuiltinScript::setPrototypeValue(illegalOperationError, "name", constantAtom(env, "IllegalOperationError"));
    return kUndefinedAtom;
}

Atom Bodies::Error_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    self->coerceAndSetSlot(slotNamed(self, "message"), message);
    self->coerceAndSetSlot(slotNamed(self, "_errorID"), core->intToAtom(core->atomToInt32(id)));
    storeNameOfPrototype(env, self, ClassId::Error);
    return kUndefinedAtom;
}

int32_t Bodies::Error_get_errorID(VMObject* self, MethodEnv* env)
{
    return env->core()->atomToInt32(self->getSlotAtom(slotNamed(self, "_errorID")));
}

Atom Bodies::Error_staticInit(VMObject* self, MethodEnv* env)
{
    AotFrame frame(env);
    ClassClosure* error = self->asClassClosure();
    self->coerceAndSetSlot(slotNamed(self, "length"), integerAtom(1));
    BuiltinScript::setPrototypeValue(error, "name", constantAtom(env, "Error"));
    BuiltinScript::setPrototypeValue(error, "message", constantAtom(env, "Error"));
    BuiltinScript::setPrototypeFunction(env, error, "toString", MethodId::Error_prototype_toString);
    return kUndefinedAtom;
}

Atom Bodies::Error_static_throwError(VMObject*, VMObject* type, uint32_t index, Atom* restValues, int32_t restCount,
                                     MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    String* message = ErrorClass::fillPlaceholders(core, core->errorMessage(int32_t(index)), restValues, restCount);
    if (!type)
        env->toplevel()->throwTypeError(1007);
    Atom argv[3] = {type->toAtom(), message->toAtom(), core->uintToAtom(index)};
    aotThrow(&frame, aotConstructValue(&frame, type->toAtom(), 3, argv));
}

String* Bodies::Error_prototype_toString(Atom self, MethodEnv* env)
{
    AotFrame frame(env);
    VMCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    ClassClosure* error = toplevel->getClass(kClassError);
    Atom receiver = toplevel->coerce(self, error->instanceTraits());
    Atom name = toplevel->getPublicProperty(receiver, core->internConstantString("name"));
    Atom message = toplevel->getPublicProperty(receiver, core->internConstantString("message"));
    if (aotStrictEquals(&frame, message, core->emptyString()->toAtom()))
        return aotCoerceToString(&frame, name);
    Atom text = aotAdd(&frame, aotAdd(&frame, name, constantAtom(env, ": ")), message);
    return aotCoerceToString(&frame, text);
}

// The public subclasses construct as Error does and then take their own prototype's name.
#define ERROR_SUBCLASS(Name)                                                                      \
    Atom Bodies::Name##_construct(VMObject* self, Atom message, Atom id, MethodEnv* env)            \
    {                                                                                             \
        AotFrame frame(env);                                                                      \
        Error_construct(self, message, id, env);                                                  \
        storeNameOfPrototype(env, self, ClassId::Name);                                           \
        return kUndefinedAtom;                                                                    \
    }                                                                                             \
    Atom Bodies::Name##_staticInit(VMObject* self, MethodEnv* env)                                \
    {                                                                                             \
        AotFrame frame(env);                                                                      \
        self->coerceAndSetSlot(slotNamed(self, "length"), integerAtom(1));                        \
        BuiltinScript::setPrototypeValue(self->asClassClosure(), "name", constantAtom(env, #Name)); \
        return kUndefinedAtom;                                                                    \
    }

ERROR_SUBCLASS(DefinitionError)
ERROR_SUBCLASS(EvalError)
ERROR_SUBCLASS(RangeError)
ERROR_SUBCLASS(ReferenceError)
ERROR_SUBCLASS(SecurityError)
ERROR_SUBCLASS(SyntaxError)
ERROR_SUBCLASS(TypeError)
ERROR_SUBCLASS(URIError)
ERROR_SUBCLASS(VerifyError)
ERROR_SUBCLASS(UninitializedError)
ERROR_SUBCLASS(ArgumentError)

#undef ERROR_SUBCLASS

// The package errors take a typed message and id, and keep the name that Error's constructor stores.
Atom Bodies::IOError_construct(VMObject* self, String* message, int32_t id, MethodEnv* env)
{
    AotFrame frame(env);
    return Error_construct(self, message ? message->toAtom() : kNullObjectAtom, env->core()->intToAtom(id), env);
}

Atom Bodies::MemoryError_construct(VMObject* self, String* message, int32_t id, MethodEnv* env)
{
    AotFrame frame(env);
    return Error_construct(self, message ? message->toAtom() : kNullObjectAtom, env->core()->intToAtom(id), env);
}

Atom Bodies::IllegalOperationError_construct(VMObject* self, String* message, int32_t id, MethodEnv* env)
{
    AotFrame frame(env);
    return Error_construct(self, message ? message->toAtom() : kNullObjectAtom, env->core()->intToAtom(id), env);
}

Atom Bodies::EOFError_construct(VMObject* self, String* message, int32_t id, MethodEnv* env)
{
    AotFrame frame(env);
    return IOError_construct(self, message, id, env);
}

#define PACKAGE_ERROR_STATIC_INIT(Name)                      \
    Atom Bodies::Name##_staticInit(VMObject*, MethodEnv*)    \
    {                                                        \
        return kUndefinedAtom;                               \
    }

PACKAGE_ERROR_STATIC_INIT(IOError)
PACKAGE_ERROR_STATIC_INIT(MemoryError)
PACKAGE_ERROR_STATIC_INIT(IllegalOperationError)
PACKAGE_ERROR_STATIC_INIT(EOFError)

#undef PACKAGE_ERROR_STATIC_INIT

} // namespace vm::builtinErrors
