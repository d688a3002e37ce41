#include "api/natives/system/SamplerScript.h"

#include "api/natives/system/SamplesIterator.h"
#include "diagnostics/sampler/Sampler.h"
#include "player/core/script/PlayerQvmCore.h"

#include "gc/DiagnosticsHooks.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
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
    if (!samplerOf(global))
        return 0;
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
