// The loader context's constructors, which forbid importing code for content of the application
// sandbox, and the application domain's constructor, which makes its domain natively.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureLoaderContextBodies.h"

#include "api/natives/loader/ApplicationDomainObject.h"
#include "api/script/ScriptPropertyAccess.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

namespace api::playerApiFixtureLoaderContext {

using Block = PlayerApiFixtureBlock;

vm::Atom Bodies::ApplicationDomain_construct(vm::VMObject* self, vm::VMObject* parentDomain, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<ApplicationDomainObject*>(self)->ctor(parentDomain);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LoaderContext_construct(vm::VMObject* self, int32_t checkPolicyFile, vm::VMObject* applicationDomain,
                                         vm::VMObject* securityDomain, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    ScriptPropertyAccess properties(self, env);
    properties.setBoolean("checkPolicyFile", checkPolicyFile);
    properties.setObject("applicationDomain", applicationDomain);
    properties.setObject("securityDomain", securityDomain);
    properties.setObject("requestedContentParent", nullptr);
    properties.set("parameters", vm::kNullObjectAtom);
    vm::ClassClosure* policy = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::ImageDecodingPolicy);
    properties.set("imageDecodingPolicy", env->toplevel()->getPublicProperty(policy->toAtom(), core->internConstantString("ON_DEMAND")));
    // Content of the application sandbox imports no code unless the script allows it.
    vm::ClassClosure* security = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::Security);
    const vm::Atom sandboxType = env->toplevel()->getPublicProperty(security->toAtom(), core->internConstantString("sandboxType"));
    const vm::Atom application = env->toplevel()->getPublicProperty(security->toAtom(), core->internConstantString("APPLICATION"));
    properties.setBoolean("allowCodeImport", core->equals(sandboxType, application) != vm::kTrueAtom);
    return vm::kUndefinedAtom;
}

int32_t Bodies::LoaderContext_get_allowLoadBytesCodeExecution(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return env->core()->atomToBoolean(ScriptPropertyAccess(self, env).get("allowCodeImport"));
}

vm::Atom Bodies::LoaderContext_set_allowLoadBytesCodeExecution(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ScriptPropertyAccess(self, env).setBoolean("allowCodeImport", value);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::JPEGLoaderContext_construct(vm::VMObject* self, double deblockingFilter, int32_t checkPolicyFile,
                                             vm::VMObject* applicationDomain, vm::VMObject* securityDomain, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    LoaderContext_construct(self, checkPolicyFile, applicationDomain, securityDomain, env);
    ScriptPropertyAccess(self, env).setNumber("deblockingFilter", deblockingFilter);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ImageDecodingPolicy_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LoaderContext_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ApplicationDomain, {object});
    vm::ClassClosure* context = vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::LoaderContext, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::JPEGLoaderContext, {object, context});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::ImageDecodingPolicy, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureLoaderContext
