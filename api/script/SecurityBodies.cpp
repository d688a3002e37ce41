// The security package in script: the signature validator keeps its settings in a plain object
// by name and answers every result as unknown, since this platform validates no signatures; the
// certificate classes and the vocabulary classes have nothing beyond their constructors.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSecurityBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureSecurity {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr const char* kUnknown = "unknown";

vm::VMObject* stubProperties(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom properties = ScriptCalls::slot(self, "stubProperties");
    if (properties == vm::kUndefinedAtom)
        env->toplevel()->throwTypeError(1010);
    vm::VMObject* object = ScriptCalls::objectOf(properties);
    if (!object)
        env->toplevel()->throwTypeError(1009);
    return object;
}

vm::Atom stubProperty(vm::VMObject* self, const char* name, vm::MethodEnv* env)
{
    return Bodies::XMLSignatureValidator_getStubProperty(self, env->core()->internStringLatin1(name), env);
}

void setStubProperty(vm::VMObject* self, const char* name, vm::Atom value, vm::MethodEnv* env)
{
    Bodies::XMLSignatureValidator_setStubProperty(self, env->core()->internStringLatin1(name), value, env);
}

vm::Atom objectAtom(vm::VMObject* object)
{
    return object ? object->toAtom() : vm::kNullObjectAtom;
}

} // namespace

vm::Atom Bodies::X500DistinguishedName_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::X509Certificate_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::skellan_security_CertificateStatus_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::ReferencesValidationSetting_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::RevocationCheckSettings_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::SignerTrustSettings_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::SignatureStatus_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }

// --- XMLSignatureValidator ---

vm::Atom Bodies::XMLSignatureValidator_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    XMLSignatureValidator_initStubProperties(self, env);
    setStubProperty(self, "uriDereferencer", vm::kNullObjectAtom, env);
    setStubProperty(self, "useSystemTrustStore", vm::kFalseAtom, env);
    setStubProperty(self, "revocationCheckSetting", vm::kNullObjectAtom, env);
    setStubProperty(self, "referencesValidationSetting", vm::kNullObjectAtom, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLSignatureValidator_initStubProperties(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::Atom receiver = object->toAtom();
    ScriptCalls::setSlot(self, "stubProperties", object->construct(0, &receiver));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLSignatureValidator_getStubProperty(vm::VMObject* self, vm::String* name, vm::MethodEnv* env)
{
    vm::VMObject* properties = stubProperties(self, env);
    return env->toplevel()->getPublicProperty(properties->toAtom(), name);
}

vm::Atom Bodies::XMLSignatureValidator_setStubProperty(vm::VMObject* self, vm::String* name, vm::Atom value, vm::MethodEnv* env)
{
    vm::VMObject* properties = stubProperties(self, env);
    env->toplevel()->setPublicProperty(properties->toAtom(), name, value);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::XMLSignatureValidator_get_uriDereferencer(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    const vm::Atom value = toplevel->playerClass(ClassId::IURIDereferencer)->coerce(stubProperty(self, "uriDereferencer", env));
    return ScriptCalls::objectOf(value);
}

vm::Atom Bodies::XMLSignatureValidator_set_uriDereferencer(vm::VMObject* self, vm::VMObject* value, vm::MethodEnv* env)
{
    setStubProperty(self, "uriDereferencer", objectAtom(value), env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::XMLSignatureValidator_get_useSystemTrustStore(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(stubProperty(self, "useSystemTrustStore", env));
}

vm::Atom Bodies::XMLSignatureValidator_set_useSystemTrustStore(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    setStubProperty(self, "useSystemTrustStore", value ? vm::kTrueAtom : vm::kFalseAtom, env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::XMLSignatureValidator_get_revocationCheckSetting(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToStringOrNull(stubProperty(self, "revocationCheckSetting", env));
}

vm::Atom Bodies::XMLSignatureValidator_set_revocationCheckSetting(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    setStubProperty(self, "revocationCheckSetting", ScriptCalls::stringOrNull(value), env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::XMLSignatureValidator_get_referencesValidationSetting(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToStringOrNull(stubProperty(self, "referencesValidationSetting", env));
}

vm::Atom Bodies::XMLSignatureValidator_set_referencesValidationSetting(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    setStubProperty(self, "referencesValidationSetting", ScriptCalls::stringOrNull(value), env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::XMLSignatureValidator_get_validityStatus(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString(kUnknown);
}

vm::String* Bodies::XMLSignatureValidator_get_identityStatus(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString(kUnknown);
}

vm::String* Bodies::XMLSignatureValidator_get_digestStatus(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString(kUnknown);
}

vm::String* Bodies::XMLSignatureValidator_get_referencesStatus(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString(kUnknown);
}

vm::String* Bodies::XMLSignatureValidator_get_signerCN(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::String* Bodies::XMLSignatureValidator_get_signerDN(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::VMObject* Bodies::XMLSignatureValidator_get_signerTrustSettings(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::VMObject* Bodies::XMLSignatureValidator_get_signerExtendedKeyUsages(vm::VMObject*, vm::MethodEnv*) { return nullptr; }
vm::Atom Bodies::XMLSignatureValidator_verify(vm::VMObject*, vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }
vm::Atom Bodies::XMLSignatureValidator_addCertificate(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*) { return vm::kUndefinedAtom; }
int32_t Bodies::XMLSignatureValidator_static_get_isSupported(vm::VMObject*, vm::MethodEnv*) { return 0; }

vm::Atom Bodies::Security_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::IURIDereferencer, {});
    for (uint32_t id : {ClassId::X500DistinguishedName, ClassId::X509Certificate, ClassId::skellan_security_CertificateStatus,
                        ClassId::ReferencesValidationSetting, ClassId::RevocationCheckSettings, ClassId::SignerTrustSettings,
                        ClassId::SignatureStatus})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::XMLSignatureValidator, {object, toplevel->playerClass(ClassId::EventDispatcher)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSecurity
