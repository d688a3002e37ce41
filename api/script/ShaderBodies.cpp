// The shader classes' constructors: byte code becomes a ShaderData, a ShaderJob assigns through
// its setters; the script defines the shader classes and ShaderEvent.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureShaderBodies.h"

#include "api/natives/display/ShaderDataObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureShader {

using Block = PlayerApiFixtureBlock;

namespace {

void assign(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(self->toAtom(), env->core()->internConstantString(name), value);
}

} // namespace

vm::Atom Bodies::Shader_construct(vm::VMObject* self, vm::VMObject* code, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (code)
        Shader_set_byteCode(self, code, env);
    return vm::kUndefinedAtom;
}

// Each assignment makes a new ShaderData.
vm::Atom Bodies::Shader_set_byteCode(vm::VMObject* self, vm::VMObject* code, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::ShaderData);
    vm::Atom argv[2] = {type->toAtom(), code ? code->toAtom() : vm::kNullObjectAtom};
    assign(self, env, "data", type->construct(1, argv));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderData_construct(vm::VMObject* self, vm::VMObject* byteCode, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ShaderDataObject*>(self)->setByteCode(byteCode);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ShaderJob_construct(vm::VMObject* self, vm::VMObject* shader, vm::Atom target, int32_t width, int32_t height,
                                     vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (shader)
        assign(self, env, "shader", shader->toAtom());
    if (env->core()->atomToBoolean(target))
        assign(self, env, "target", target);
    assign(self, env, "width", vm::integerAtom(width));
    assign(self, env, "height", vm::integerAtom(height));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Shader_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Shader, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ShaderData, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ShaderInput, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ShaderParameter, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ShaderJob, {object, dispatcher});
    vm::ClassClosure* event = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::Event);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ShaderEvent, {object, event});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureShader
