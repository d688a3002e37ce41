// The display classes: constructors and class definitions; their members are natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplayBodies.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/objects/AotInterface.h"

namespace api {

using Bodies = PlayerApiFixtureDisplayBodies;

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

vm::Atom Bodies::Sprite_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleButton_construct(vm::VMObject* self, vm::VMObject* upState, vm::VMObject* overState, vm::VMObject* downState,
                                        vm::VMObject* hitTestState, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<SimpleButtonObject*>(self)->construct(upState, overState, downState, hitTestState);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Shape_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenu_construct(vm::VMObject*, vm::MethodEnv*)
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
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Stage, {object, dispatcher, displayObject, interactive, container});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::QVM1Movie, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::NativeMenu, {object});
    return vm::kUndefinedAtom;
}

} // namespace api
