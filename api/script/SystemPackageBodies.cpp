// Security domains, System, Security, the input-method stub, byte orders, Trace and Telemetry: class
// definitions, System's 32-bit memory figure and the stub's answers.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSystemPackageBodies.h"


#include "api/natives/system/SamplerScript.h"
#include "api/natives/system/SandboxBridge.h"
#include "api/natives/system/SecurityClass.h"
#include "api/natives/system/SecurityDomainObject.h"
#include "api/natives/system/SystemClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "api/script/BaseConstructor.h"
#include "vm/abc/Multiname.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <cmath>

namespace api::playerApiFixtureSystemPackage {

using Block = PlayerApiFixtureBlock;

vm::Atom Bodies::SecurityDomain_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<SecurityDomainObject*>(self)->ctor_impl();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The figure while it is a whole number that fits in 32 bits, else 0: it neither wraps nor
// saturates.
uint32_t Bodies::System_static_get_totalMemory(vm::VMObject* self, vm::MethodEnv*)
{
    const double bytes = static_cast<SystemClass*>(self)->get_totalMemoryNumber();
    return bytes >= 0 && bytes <= 4294967295.0 && std::floor(bytes) == bytes ? uint32_t(bytes) : 0;
}

vm::Atom Bodies::Security_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

namespace {

// The values a bridged function captured, as its activation names them.
enum Captured : uint32_t { kFunction, kReceiver, kInputContext, kOutputContext, kCapturedCount };

uint32_t capturedSlot(vm::VMObject* activation, Captured value)
{
    static const char* const kNames[kCapturedCount] = {"fn", "receiver", "inputContext", "outputContext"};
    vm::String* name = activation->core()->internConstantString(kNames[value]);
    return vm::TraitsBindings::idOf(activation->traits()->getBindings()->findByName(name));
}

vm::Atom captured(vm::VMObject* activation, Captured value)
{
    return activation->getSlotAtom(capturedSlot(activation, value));
}

} // namespace

vm::VMObject* Bodies::Security_static_createSandboxBridgeProxyFunction(vm::VMObject*, vm::Atom fn, vm::Atom receiver,
                                                                       vm::Atom inputContext, vm::Atom outputContext,
                                                                       vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* activation = vm::aotNewActivation(env);
    const vm::Atom values[kCapturedCount] = {fn, receiver, inputContext, outputContext};
    for (uint32_t value = kFunction; value < kCapturedCount; ++value)
        activation->coerceAndSetSlot(capturedSlot(activation, Captured(value)), values[value]);
    vm::Traits* scopeType = activation->traits();
    const vm::Atom scope = activation->toAtom();
    return vm::aotNewFunction(env, MethodId::Security_prototype_sandboxBridgeProxyCall, &scopeType, 0, 1, &scope);
}

// The arguments copied across the bridge, the function applied to them, the result copied back.
vm::Atom Bodies::Security_prototype_sandboxBridgeProxyCall(vm::Atom, vm::Atom* rest, int32_t restCount, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ScopeChain* scope = env->scope();
    auto* activation = static_cast<vm::VMObject*>(vm::atomPointer(scope->scopeAt(scope->size() - 1)));
    player::PlayerToplevel* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    auto* security = static_cast<SecurityClass*>(toplevel->playerClass(Block::ClassId::Security));
    vm::ArrayObject* copies = security->duplicateSandboxBridgeInputArguments(captured(activation, kInputContext),
                                                                             vm::aotCreateRestArray(env, rest, restCount));
    const vm::Atom fn = captured(activation, kFunction);
    vm::Atom argv[3] = {fn, captured(activation, kReceiver), copies ? copies->toAtom() : vm::kNullObjectAtom};
    const vm::Atom apply = toplevel->getPublicProperty(fn, env->core()->internConstantString("apply"));
    vm::Atom result = vm::kUndefinedAtom;
    // What the function throws reaches the caller as its own toplevel's copy.
    vm::VMObject* function = static_cast<vm::VMObject*>(vm::atomPointer(fn));
    SandboxBridge::runFor(function->toplevel(), toplevel, [&] { result = toplevel->callValue(apply, 2, argv); });
    return security->duplicateSandboxBridgeOutputArgument(captured(activation, kOutputContext), result);
}

vm::Atom Bodies::SecurityPrivilege_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPanel_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_enabled(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IME_static_set_enabled(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::String* Bodies::IME_static_get_conversionMode(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::IME_static_set_conversionMode(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_setCompositionString(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_doConversion(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionSelectionChanged(vm::VMObject*, int32_t, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionAbandoned(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IMEConversionMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Endian_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Telemetry_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::skellan_sampler_getSamples(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::ClassClosure* factory = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::ClassFactory);
    return SamplerScript::_getSamples(self, factory);
}

double Bodies::skellan_sampler_getInvocationCount(vm::VMObject* self, vm::Atom obj, vm::VMObject* qname, vm::MethodEnv*)
{
    return SamplerScript::_getInvocationCount(self, obj, qname, 0);
}

double Bodies::skellan_sampler_getGetterInvocationCount(vm::VMObject* self, vm::Atom obj, vm::VMObject* qname, vm::MethodEnv*)
{
    return SamplerScript::_getInvocationCount(self, obj, qname, 1);
}

double Bodies::skellan_sampler_getSetterInvocationCount(vm::VMObject* self, vm::Atom obj, vm::VMObject* qname, vm::MethodEnv*)
{
    return SamplerScript::_getInvocationCount(self, obj, qname, 2);
}

vm::Atom Bodies::Sample_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NewObjectSample_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DeleteObjectSample_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::StackFrame_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// "run()", and "[Main:12]" after it only when the frame names a file.
vm::String* Bodies::StackFrame_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::VMCore* core = toplevel->core();
    auto member = [&](const char* name) { return toplevel->getPublicProperty(self->toAtom(), core->internConstantString(name)); };
    vm::String* text = core->concatStrings(core->atomToString(member("name")), core->internConstantString("()"));
    const vm::Atom file = member("file");
    vm::String* fileText = vm::atomKind(file) == vm::kStringTag && !vm::atomIsNull(file) ? core->atomToString(file) : nullptr;
    if (!fileText || fileText->length() == 0)
        return text;
    text = core->concatStrings(text, core->internConstantString("["));
    text = core->concatStrings(text, fileText);
    text = core->concatStrings(text, core->internConstantString(":"));
    text = core->concatStrings(text, core->atomToString(member("line")));
    return core->concatStrings(text, core->internConstantString("]"));
}

vm::Atom Bodies::ClassFactory_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The sample classes, defined before the factory by the script's initializer.
vm::Atom Bodies::ClassFactory_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    const std::pair<const char*, uint32_t> constants[] = {
        {"StackFrameClass", Block::ClassId::StackFrame},
        {"SampleClass", Block::ClassId::Sample},
        {"DeleteObjectSampleClass", Block::ClassId::DeleteObjectSample},
        {"NewObjectSampleClass", Block::ClassId::NewObjectSample},
    };
    for (const auto& [name, classId] : constants) {
        vm::ClassClosure* classObject = toplevel->playerClass(int32_t(classId));
        vm::Multiname multiname;
        toplevel->publicName(toplevel->core()->internConstantString(name), multiname);
        vm::aotInitProperty(&frame, &multiname, self->toAtom(), classObject ? classObject->toAtom() : vm::kNullObjectAtom);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SystemPackage_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::EventDispatcher);
    for (uint32_t id : {Block::ClassId::SecurityDomain, Block::ClassId::System, Block::ClassId::Security,
                        Block::ClassId::SecurityPrivilege, Block::ClassId::SecurityPanel, Block::ClassId::IMEConversionMode,
                        Block::ClassId::Endian, Block::ClassId::Trace, Block::ClassId::Telemetry})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::IME, {object, dispatcher});
    vm::ClassClosure* sample = vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::Sample, {object});
    for (uint32_t id : {Block::ClassId::NewObjectSample, Block::ClassId::DeleteObjectSample})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, sample});
    for (uint32_t id : {Block::ClassId::StackFrame, Block::ClassId::ClassFactory})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSystemPackage
