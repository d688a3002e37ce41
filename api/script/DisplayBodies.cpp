// The display classes: constructors and class definitions; their members are natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplayBodies.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "display/SCharacter.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/ClassClosure.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureDisplay {

namespace {

constexpr int32_t kFeatureNotAvailable = 2014;
constexpr int32_t kCallbackNotRegistered = 2133;

vm::String* text(vm::MethodEnv* env, const char* value)
{
    return env->core()->internConstantString(value);
}

uint32_t slotOf(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    const intptr_t binding = object->traits()->getBindings()->findByName(object->core()->internConstantString(name));
    return vm::MethodClosure::create(env->toplevel(), object->vtable()->methodAt(vm::TraitsBindings::idOf(binding)),
                                     object->toAtom());
}

vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    std::vector<vm::Atom> argv {object->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(toplevel->getPublicProperty(object->toAtom(), text(env, name)), int32_t(arguments.size()),
                               argv.data());
}

vm::VMObject* newByteArray(vm::MethodEnv* env)
{
    vm::ClassClosure* type = env->toplevel()->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {type->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
}

} // namespace

vm::Atom Bodies::DisplayObject_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::DisplayObject_hitTestObject(vm::VMObject* self, vm::VMObject* obj, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<DisplayObject*>(self)->hitTest(false, 0, 0, false, obj);
}

int32_t Bodies::DisplayObject_hitTestPoint(vm::VMObject* self, double x, double y, int32_t shapeFlag, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<DisplayObject*>(self)->hitTest(true, x, y, shapeFlag != 0, nullptr);
}

// A new handle on this object each time.
vm::VMObject* Bodies::DisplayObject_get_transform(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* transform = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::Transform);
    vm::Atom argv[2] = {transform->toAtom(), self->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(transform->construct(1, argv)));
}

vm::Atom Bodies::InteractiveObject_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DisplayObjectContainer_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Sprite_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<DisplayObject*>(self)->ensureNode(display::SCharacter::Sprite);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleButton_construct(vm::VMObject* self, vm::VMObject* upState, vm::VMObject* overState, vm::VMObject* downState,
                                        vm::VMObject* hitTestState, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<SimpleButtonObject*>(self)->construct(upState, overState, downState, hitTestState);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Shape_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<DisplayObject*>(self)->ensureNode(display::SCharacter::Shape);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom objectArgv[1] = {env->toplevel()->objectClass()->toAtom()};
    self->coerceAndSetSlot(slotOf(self, "callbackTable"), env->toplevel()->objectClass()->construct(0, objectArgv));
    QVM1Movie__setCallQS3(self, boundMethod(self, "_callQS3", env), env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_addCallback(vm::VMObject* self, vm::String* functionName, vm::VMObject* closure, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!QVM1Movie_get__interopAvailable(self, env))
        env->toplevel()->throwError(vm::kClassIllegalOperationError, kFeatureNotAvailable);
    env->toplevel()->setPublicProperty(self->getSlotAtom(slotOf(self, "callbackTable")), functionName,
                                       closure ? closure->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_call(vm::VMObject* self, vm::String* functionName, vm::Atom* restValues, int32_t restCount,
                                vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::ArrayObject* arguments = vm::aotNewArray(&frame, restCount, restValues);
    if (!QVM1Movie_get__interopAvailable(self, env))
        toplevel->throwError(vm::kClassIllegalOperationError, kFeatureNotAvailable);
    vm::VMObject* bytes = newByteArray(env);
    toplevel->setPublicProperty(bytes->toAtom(), text(env, "objectEncoding"), env->core()->intToAtom(3));
    callMethod(env, bytes, "writeObject", {arguments->toAtom()});
    QVM1Movie__callAS2(self, functionName, bytes, env);
    if (env->core()->atomToNumber(toplevel->getPublicProperty(bytes->toAtom(), text(env, "length"))) == 0)
        return vm::kNullObjectAtom;
    return callMethod(env, bytes, "readObject", {});
}

vm::Atom Bodies::QVM1Movie__callQS3(vm::VMObject* self, vm::String* functionName, vm::VMObject* data, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    const vm::Atom found = toplevel->getPublicProperty(self->getSlotAtom(slotOf(self, "callbackTable")), functionName);
    const vm::Atom function = toplevel->getClass(vm::kClassFunction)->coerce(found);
    if (vm::atomIsNullOrUndefined(function))
        toplevel->throwError(vm::kClassError, kCallbackNotRegistered, functionName);
    if (!data)
        toplevel->throwTypeError(1009);
    const vm::Atom arguments = callMethod(env, data, "readObject", {});
    vm::Atom applyArgv[] = {function, vm::kNullObjectAtom, arguments};
    const vm::Atom result = toplevel->callValue(toplevel->getPublicProperty(function, text(env, "apply")), 2, applyArgv);
    toplevel->setPublicProperty(data->toAtom(), text(env, "position"), env->core()->intToAtom(0));
    toplevel->setPublicProperty(data->toAtom(), text(env, "length"), env->core()->intToAtom(0));
    callMethod(env, data, "writeObject", {result});
    return vm::kUndefinedAtom;
}

int32_t Bodies::QVM1Movie_get__interopAvailable(vm::VMObject*, vm::MethodEnv*)
{
    // No first-generation movie runs beside script here.
    return 0;
}

vm::Atom Bodies::QVM1Movie__callAS2(vm::VMObject*, vm::String*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie__setCallQS3(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Display_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::DisplayObject, {object, dispatcher});
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* interactive = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::InteractiveObject, {object, dispatcher, displayObject});
    vm::ClassClosure* container = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::DisplayObjectContainer, {object, dispatcher, displayObject, interactive});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Sprite, {object, dispatcher, displayObject, interactive, container});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SimpleButton, {object, dispatcher, displayObject, interactive});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Shape, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::QVM1Movie, {object, dispatcher, displayObject});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureDisplay
