#include "api/natives/system/SamplerScript.h"

#include "api/natives/system/MemberNamesIterator.h"
#include "api/natives/system/SamplesIterator.h"
#include "diagnostics/sampler/Sampler.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/DiagnosticsHooks.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitsBindings.h"
#include "vm/xml/QNameObject.h"

namespace api {

namespace {

gc::SamplerHooks* samplerOf(vm::VMObject* global)
{
    return global->core()->sampler;
}

// The controls belong to trusted code only; others are ignored quietly.
gc::SamplerHooks* trustedSampler(vm::VMObject* global)
{
    gc::SamplerHooks* sampler = samplerOf(global);
    return sampler && global->toplevel()->isTrustedContent() ? sampler : nullptr;
}

vm::VMObject* samplerObjectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                           : nullptr;
}

double invocationCountOf(vm::MethodEnv* env)
{
    return env ? double(env->invocationCount()) : -1;
}

// The environment a function value calls, when it is one.
vm::MethodEnv* calledEnvOf(vm::Atom value)
{
    vm::VMObject* object = samplerObjectOf(value);
    return object && object->isFunction() ? object->functionCallEnv() : nullptr;
}

// The block whose domain names resolve in for the running code: the innermost frame of movie code,
// else the player library's.
vm::BlockEnv* currentCodeBlock(vm::VMObject* global)
{
    for (vm::MethodFrame* frame = global->core()->methodFrameChain; frame; frame = frame->previous) {
        vm::MethodEnv* env = frame->env();
        if (env && !env->blockEnv()->pool()->isNative)
            return env->blockEnv();
    }
    return static_cast<player::PlayerToplevel*>(global->toplevel())->playerApiBlockEnv();
}

// What a value that is no object stands for in a count: the global object of the script that
// defines the name in the running code's domain, when one does.
vm::VMObject* definitionOwner(vm::VMObject* global, const vm::Multiname& name)
{
    vm::BlockEnv* block = currentCodeBlock(global);
    if (!block)
        return nullptr;
    const uintptr_t found = vm::DomainLookup::scriptEnvForBlock(block, name);
    if (found == vm::DomainLookup::kAmbiguous)
        global->toplevel()->throwError(vm::kClassReferenceError, 1008, global->core()->formatMultiname(&name));
    return found ? reinterpret_cast<vm::ScriptInitEnv*>(found)->ensureRun() : nullptr;
}

constexpr double kBoxedNumberSize = 8;
constexpr double kPlainValueSize = 4;

} // namespace

double SamplerScript::getSampleCount(vm::VMObject* global)
{
    gc::SamplerHooks* sampler = samplerOf(global);
    return sampler ? double(sampler->sampleCount()) : -1;
}

double SamplerScript::getSize(vm::VMObject* global, vm::Atom value)
{
    return samplerOf(global) ? sizeOf(value) : 0;
}

double SamplerScript::sizeOf(vm::Atom value)
{
    switch (vm::atomKind(value)) {
    case vm::kDoubleTag:
        return kBoxedNumberSize;
    case vm::kObjectTag:
        return vm::atomIsNull(value) ? kPlainValueSize : double(static_cast<vm::VMObject*>(vm::atomPointer(value))->bytesUsed());
    case vm::kStringTag: {
        if (vm::atomIsNull(value))
            return kPlainValueSize;
        const auto* string = static_cast<vm::String*>(vm::atomPointer(value));
        return double(sizeof(vm::String) + size_t(string->length()) * (string->is8Bit() ? 1 : 2));
    }
    case vm::kNamespaceTag:
        return vm::atomIsNull(value) ? kPlainValueSize : double(sizeof(vm::Namespace));
    default:
        return kPlainValueSize;
    }
}

void SamplerScript::startSampling(vm::VMObject* global)
{
    if (gc::SamplerHooks* sampler = trustedSampler(global))
        sampler->startSampling();
}

void SamplerScript::stopSampling(vm::VMObject* global)
{
    if (gc::SamplerHooks* sampler = trustedSampler(global))
        sampler->stopSampling();
}

void SamplerScript::clearSamples(vm::VMObject* global)
{
    if (gc::SamplerHooks* sampler = trustedSampler(global))
        sampler->clearSamples();
}

void SamplerScript::pauseSampling(vm::VMObject* global)
{
    if (gc::SamplerHooks* sampler = trustedSampler(global))
        sampler->pauseSampling();
}

void SamplerScript::sampleInternalAllocs(vm::VMObject* global, bool on)
{
    if (gc::SamplerHooks* sampler = trustedSampler(global))
        sampler->setSampleInternalAllocs(on);
}

bool SamplerScript::isGetterSetter(vm::VMObject* global, vm::Atom object, vm::VMObject* qname)
{
    if (!samplerOf(global))
        return false;
    vm::Toplevel* toplevel = global->toplevel();
    if (vm::atomKind(object) != vm::kObjectTag)
        toplevel->throwArgumentError(1508, global->core()->internStringLatin1("object"));
    vm::QNameObject* name = qname ? vm::QNameObject::asQName(qname->toAtom()) : nullptr;
    if (vm::atomIsNull(object) || !name)
        toplevel->throwArgumentError(1508);
    vm::Multiname multiname;
    name->getMultiname(multiname);
    const intptr_t binding =
        toplevel->lookupBinding(static_cast<vm::VMObject*>(vm::atomPointer(object))->traits(), &multiname);
    const vm::TraitsBindings::BindingKind kind = vm::TraitsBindings::kindOf(binding);
    return kind == vm::TraitsBindings::kGet || kind == vm::TraitsBindings::kSet || kind == vm::TraitsBindings::kGetSet;
}

vm::String* SamplerScript::getMasterString(vm::VMObject* global, vm::String* value)
{
    if (!trustedSampler(global) || !value)
        return nullptr;
    return value->master();
}

vm::Atom SamplerScript::getMemberNames(vm::VMObject* global, vm::Atom object, bool instanceNames)
{
    vm::VMObject* owner = trustedSampler(global) ? samplerObjectOf(object) : nullptr;
    if (!owner)
        return vm::kUndefinedAtom;
    vm::ClassClosure* classObject = owner->asClassClosure();
    vm::Traits* traits = instanceNames && classObject ? classObject->instanceTraits() : owner->traits();
    return MemberNamesIterator::create(global->toplevel(), traits)->toAtom();
}

double SamplerScript::_getInvocationCount(vm::VMObject* global, vm::Atom object, vm::VMObject* qname, uint32_t type)
{
    if (!trustedSampler(global))
        return -1;
    vm::VMObject* owner = samplerObjectOf(object);
    vm::QNameObject* name = qname ? vm::QNameObject::asQName(qname->toAtom()) : nullptr;
    if (!name) {
        vm::ClassClosure* classObject = owner ? owner->asClassClosure() : nullptr;
        return classObject && classObject->instanceVTable() ? invocationCountOf(classObject->instanceVTable()->init()) : -1;
    }
    vm::Multiname multiname;
    name->getMultiname(multiname);
    if (!owner)
        owner = definitionOwner(global, multiname);
    if (!owner)
        return -1;
    vm::VTable* vtable = owner->vtable();
    const intptr_t binding = global->toplevel()->lookupBinding(vtable->traits(), &multiname);
    const uint32_t id = vm::TraitsBindings::idOf(binding);
    switch (vm::TraitsBindings::kindOf(binding)) {
    case vm::TraitsBindings::kNone:
        return invocationCountOf(calledEnvOf(owner->getMultinameProperty(&multiname)));
    case vm::TraitsBindings::kMethod:
        return invocationCountOf(vtable->methodAt(id));
    case vm::TraitsBindings::kVar:
    case vm::TraitsBindings::kConst:
        return invocationCountOf(calledEnvOf(owner->getSlotAtom(id)));
    case vm::TraitsBindings::kGet:
        return type == 1 ? invocationCountOf(vtable->methodAt(id)) : -1;
    case vm::TraitsBindings::kSet:
        return type == 2 ? invocationCountOf(vtable->methodAt(id + 1)) : -1;
    case vm::TraitsBindings::kGetSet:
        return type == 1 ? invocationCountOf(vtable->methodAt(id)) : type == 2 ? invocationCountOf(vtable->methodAt(id + 1)) : -1;
    default:
        return -1;
    }
}

vm::VMObject* SamplerScript::getLexicalScopes(vm::VMObject* global, vm::VMObject* function)
{
    vm::MethodEnv* env = trustedSampler(global) && function ? calledEnvOf(function->toAtom()) : nullptr;
    vm::ScopeChain* scope = env ? env->scope() : nullptr;
    if (!scope)
        return nullptr;
    auto* arrays = static_cast<vm::ArrayClass*>(global->toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* scopes = arrays->newArray(uint32_t(scope->size()));
    for (int32_t i = scope->size() - 1, at = 0; i >= 0; --i, ++at)
        scopes->setUintProperty(uint32_t(at), scope->scopeAt(i));
    return scopes;
}

vm::Atom SamplerScript::getSavedThis(vm::VMObject* global, vm::VMObject* function)
{
    if (!trustedSampler(global) || !function)
        return vm::kUndefinedAtom;
    vm::VMObject* closure = function->asMethodClosure();
    return closure ? static_cast<vm::MethodClosure*>(closure)->savedReceiver() : vm::kUndefinedAtom;
}

vm::Atom SamplerScript::_getSamples(vm::VMObject* global, vm::VMObject* classFactory)
{
    gc::SamplerHooks* hooks = trustedSampler(global);
    // Only the VM sampler keeps samples to read back.
    diag::Sampler* sampler = static_cast<player::PlayerQvmCore*>(global->core())->vmSampler();
    if (!hooks || hooks != static_cast<gc::SamplerHooks*>(sampler) || !classFactory || !sampler->firstSample() || sampler->sampleCount() == 0)
        return vm::kUndefinedAtom;
    return SamplesIterator::create(global->toplevel(), sampler, classFactory)->toAtom();
}

} // namespace api
