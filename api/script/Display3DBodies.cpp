// The constructors of the GPU interface's classes, the context's two script methods that sort a
// texture by its class, and the script's class definitions.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplay3DBodies.h"


#include "api/natives/events/EventDispatcherObject.h"
#include "api/script/ScriptPropertyAccess.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureDisplay3D {

namespace {

using ClassId = PlayerApiFixtureBlock::ClassId;

bool isA(vm::MethodEnv* env, vm::VMObject* object, uint32_t classId)
{
    return EventDispatcherObject::isInstanceOf(static_cast<player::PlayerToplevel*>(env->toplevel()), object, int32_t(classId));
}

// new ArgumentError(message), error id 0, as the compiled method throws it.
[[noreturn]] void throwNotARenderTarget(vm::MethodEnv* env)
{
    vm::ClassClosure* errorClass = env->toplevel()->getClass(vm::kClassArgumentError);
    vm::Atom argv[2] = {errorClass->toAtom(),
                        env->core()
                            ->internConstantString(
                                "texture argument not derived from TextureBase (can be Texture, CubeTexture, or if supported, RectangleTexture)")
                            ->toAtom()};
    env->core()->throwAtom(errorClass->construct(1, argv));
}

vm::Atom runDispatcherConstructor(vm::VMObject* self)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::Context3D_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::Context3D_setTextureAt(vm::VMObject* self, int32_t sampler, vm::VMObject* texture, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const char* internal = nullptr;
    if (!texture || isA(env, texture, ClassId::Texture))
        internal = "setTextureInternal";
    else if (isA(env, texture, ClassId::CubeTexture))
        internal = "setCubeTextureInternal";
    else if (isA(env, texture, ClassId::RectangleTexture))
        internal = "setRectangleTextureInternal";
    else if (isA(env, texture, ClassId::VideoTexture))
        internal = "setVideoTextureInternal";
    if (internal)
        ScriptPropertyAccess(self, env).call(internal, {env->core()->intToAtom(sampler), texture ? texture->toAtom() : vm::kNullObjectAtom});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3D_setRenderToTexture(vm::VMObject* self, vm::VMObject* texture, int32_t enableDepthAndStencil, int32_t antiAlias,
                                              int32_t surfaceSelector, int32_t colorOutputIndex, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    int32_t kind = 0;
    if (texture) {
        if (isA(env, texture, ClassId::Texture))
            kind = 1;
        else if (isA(env, texture, ClassId::CubeTexture))
            kind = 2;
        else if (isA(env, texture, ClassId::RectangleTexture))
            kind = 3;
        else
            throwNotARenderTarget(env);
    }
    vm::VMCore* core = env->core();
    ScriptPropertyAccess(self, env).call("setRenderToTextureInternal",
                                         {texture ? texture->toAtom() : vm::kNullObjectAtom, core->intToAtom(kind),
                                          enableDepthAndStencil ? vm::kTrueAtom : vm::kFalseAtom, core->intToAtom(antiAlias),
                                          core->intToAtom(surfaceSelector), core->intToAtom(colorOutputIndex)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Program3D_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IndexBuffer3D_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::VertexBuffer3D_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::TextureBase_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::Texture_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::CubeTexture_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::RectangleTexture_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::VideoTexture_construct(vm::VMObject* self, vm::MethodEnv*)
{
    return runDispatcherConstructor(self);
}

vm::Atom Bodies::Context3DBlendFactor_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DClearMask_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DCompareMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProfile_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DProgramType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DRenderMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DStencilAction_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTriangleFace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DVertexBufferFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DWrapMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DTextureFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DMipFilter_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DBufferUsage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Context3DFillMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Display3D_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Context3D, {object, dispatcher});
    for (uint32_t id : {ClassId::Program3D, ClassId::IndexBuffer3D, ClassId::VertexBuffer3D})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* textureBase = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::TextureBase, {object, dispatcher});
    for (uint32_t id : {ClassId::Texture, ClassId::CubeTexture, ClassId::RectangleTexture, ClassId::VideoTexture})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher, textureBase});
    for (uint32_t id : {ClassId::Context3DBlendFactor, ClassId::Context3DClearMask, ClassId::Context3DCompareMode, ClassId::Context3DProfile, ClassId::Context3DProgramType, ClassId::Context3DRenderMode, ClassId::Context3DStencilAction, ClassId::Context3DTextureFormat, ClassId::Context3DTriangleFace, ClassId::Context3DVertexBufferFormat, ClassId::Context3DWrapMode, ClassId::Context3DTextureFilter, ClassId::Context3DMipFilter, ClassId::Context3DBufferUsage, ClassId::Context3DFillMode})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureDisplay3D
