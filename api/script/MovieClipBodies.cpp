// Movie clips, scenes, frame labels and morph shapes: constructors, class definitions and the
// clip's label list; the rest are natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureMovieClipBodies.h"

#include "api/natives/movie_clip/FrameLabelObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/script/BaseConstructor.h"
#include "display/SCharacter.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureMovieClip {

vm::Atom Bodies::MovieClip_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<MovieClipObject*>(self)->ensureNode(display::SCharacter::Sprite);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::MovieClip_get_currentLabels(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* scene = static_cast<MovieClipObject*>(self)->get_currentScene();
    if (!scene)
        env->toplevel()->throwTypeError(1009);
    const vm::Atom labels = env->toplevel()->getPublicProperty(scene->toAtom(), env->core()->internConstantString("labels"));
    return vm::atomIsNull(labels) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(labels));
}

vm::Atom Bodies::FrameLabel_construct(vm::VMObject* self, vm::String* name, int32_t frame, vm::MethodEnv*)
{
    static_cast<FrameLabelObject*>(self)->ctor(name, frame);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MorphShape_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MovieClip_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = toplevel->playerClass(ClassId::DisplayObject);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::MovieClip,
                                   {object, dispatcher, displayObject, toplevel->playerClass(ClassId::InteractiveObject),
                                    toplevel->playerClass(ClassId::DisplayObjectContainer), toplevel->playerClass(ClassId::Sprite)});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Scene, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FrameLabel, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::MorphShape, {object, dispatcher, displayObject});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureMovieClip
