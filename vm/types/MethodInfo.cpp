#include "vm/types/MethodInfo.h"

#include "vm/abc/BlockRecords.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VerifyError.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/types/CacheKey.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

#include <cstring>

namespace vm {

MethodInfo::MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* infoPosition)
    : pool_(pool), infoPosition_(infoPosition), methodId_(methodId), cacheKey_(newCacheKey())
{
}

MethodInfo* MethodInfo::create(int32_t methodId, PoolObject* pool, const uint8_t* infoPosition, uint8_t flagsByte,
                               const BlockNatives::Binding* binding)
{
    auto* method = new (pool->core()->collector(), gc::GC::kContainsPointers | gc::GC::kZero)
        MethodInfo(methodId, pool, infoPosition);
    method->flags_ = flagsByte;
    if (binding) {
        method->binding_ = *binding;
        method->flags_ |= kHasNativeEntry | kNeedsDxns;
    } else {
        method->flags_ |= kNotBound;
    }
    return method;
}

MethodInfo* MethodInfo::newSlotInitializer(Traits* traits)
{
    MethodInfo* method = create(-1, traits->pool(), nullptr, 0, nullptr);
    method->flags_ |= kNotBound | kSignatureResolved;
    method->setDeclaringTraits(traits);
    return method;
}

MethodInfo* MethodInfo::newCompiledActivationInit(Traits* activation, CompiledCode body,
                                                  const BlockNatives::Binding& binding, int32_t methodId)
{
    MethodInfo* method = create(methodId, activation->pool(), nullptr, 0, &binding);
    method->flags_ |= kNotBound | kSignatureResolved | kNative | kCompiledBody;
    method->compiledCode_ = body;
    method->setDeclaringTraits(activation);
    return method;
}

void MethodInfo::bindActivation()
{
    Traits* activation = activationTraits();
    if (!activation || !(flags_ & kNeedActivation))
        return;
    const CompiledBlockDescriptor* descriptor = pool_->descriptor;
    if (descriptor && descriptor->activations && methodId_ >= 0 && uint64_t(methodId_) < descriptor->methodCount) {
        const ActivationEntry& entry = descriptor->activations[methodId_];
        if (entry.code && !activation->init()) {
            BlockNatives::Binding binding {nullptr, 0, BlockNatives::invokerThunk(BlockNatives::kGeneralInvoker)};
            activation->setInit(newCompiledActivationInit(activation, entry.code, binding, entry.initializer));
        }
    }
    ScopeTypeList* outer = declaringScope();
    if (activationScope_ || !outer)
        return;
    ScopeTypeList* scope = outer->cloneWithNewTraits(activation);
    activation->setDeclaringScope(scope);
    setActivationScope(scope);
}

bool MethodInfo::setDeclaringTraits(Traits* traits)
{
    if (declarer_) {
        VMCore* core = pool_->core();
        if (core->options.verbose & kVerboseParse) {
            core->console.writeCString("WARNING: method ");
            writeName(core->console);
            core->console.writeCString(" was already bound to ");
            declarer_->writeName(core->console);
            core->console.writeCString("\n");
        }
        return false;
    }
    gc::GC::writeBarrier(pool_->core()->collector(), this, &declarer_, traits);
    flags_ |= kBoundToTraits | kHasDeclarer;
    return true;
}

Traits* MethodInfo::declaringTraits() const
{
    if (declarer_)
        return declarer_;
    return declaringScope_ ? declaringScope_->traits() : nullptr;
}

void MethodInfo::bindToScope(bool raise, ScopeTypeList* scope)
{
    if (declarer_ || declaringScope_) {
        if (raise)
            throwVerifyError(pool_->core(), 1107);
        return;
    }
    flags_ |= kFunctionClosure;
    resolveSignature(raise);
    gc::GC::writeBarrier(pool_->core()->collector(), this, &declaringScope_, scope);
    flags_ |= kHasDeclarer;
}

ScopeTypeList* MethodInfo::declaringScope() const
{
    if (declaringScope_)
        return declaringScope_;
    return declarer_ ? declarer_->declaringScope() : nullptr;
}

Traits* MethodInfo::activationTraits() const
{
    if (activation_)
        return activation_;
    return activationScope_ ? activationScope_->traits() : nullptr;
}

void MethodInfo::setActivationTraits(Traits* traits)
{
    gc::GC::writeBarrier(pool_->core()->collector(), this, &activation_, traits);
}

void MethodInfo::setActivationScope(ScopeTypeList* scope)
{
    gc::GC::writeBarrier(pool_->core()->collector(), this, &activationScope_, scope);
}

void MethodInfo::setExceptionHandlers(ExceptionHandlerTable* table)
{
    gc::GC::writeBarrier(pool_->core()->collector(), this, &handlers_, table);
}

void MethodInfo::setInterpreterCode(InterpreterCode* code)
{
    gc::GC::writeBarrier(pool_->core()->collector(), this, &interpreterCode_, code);
}

bool MethodInfo::isInitializer() const
{
    return declarer_ && declarer_->init() == this;
}

MethodSignature* MethodInfo::buildSignature(bool raise)
{
    VMCore* core = pool_->core();
    gc::GC* collector = core->collector();
    CoreTypes* types = core->types;
    Traits* receiver = (flags_ & kBoundToTraits) ? declarer_ : types->builtin(kBuiltinObject);
    if (!infoPosition_) {
        MethodSignature* sig = MethodSignature::create(collector, 0, 0);
        sig->setParamType(0, receiver);
        sig->returnType = types->builtin(kBuiltinVoid);
        sig->maxStack = 2;
        sig->localCount = 1;
        sig->argumentAreaSize = 8;
        sig->frameSize = 3;
        sig->native = isNative();
        return sig;
    }
    const uint8_t* p = infoPosition_;
    int32_t paramCount = int32_t(TraitEntry::readU32(p));
    uint32_t returnIndex = TraitEntry::readU32(p);
    const uint8_t* paramTypes = p;
    for (int32_t i = 0; i < paramCount; ++i)
        TraitEntry::readU32(p);
    TraitEntry::readU32(p);
    p += 1;
    if ((flags_ & kFunctionClosure) && raise) {
        if (paramCount == 0)
            flags_ |= kIgnoreRest;
        bool untyped = returnIndex == 0;
        const uint8_t* q = paramTypes;
        for (int32_t i = 0; i < paramCount && untyped; ++i)
            untyped = TraitEntry::readU32(q) == 0;
        // An untyped function expression takes any number of arguments; missing ones read undefined.
        if (!(flags_ & kHasOptional) && untyped)
            flags_ |= kAllOptionalUndefined | kHasOptional | kIgnoreRest;
    }
    int32_t defaultRoom = (flags_ & kHasOptional) ? paramCount : 0;
    MethodSignature* sig = MethodSignature::create(collector, paramCount, defaultRoom);
    sig->returnType = pool_->resolveTypeName(returnIndex, raise, true);
    sig->setParamType(0, receiver);
    bool anyTyped = false;
    for (int32_t i = 1; i <= paramCount; ++i) {
        Traits* type = pool_->resolveTypeName(TraitEntry::readU32(paramTypes), raise, false);
        anyTyped = anyTyped || type;
        sig->setParamType(i, type);
    }
    if (!anyTyped)
        flags_ |= kAllParamsUntyped;
    sig->argumentAreaSize = 8 * (paramCount + 1);
    if (flags_ & kAllOptionalUndefined) {
        sig->optionalCount = paramCount;
        for (int32_t j = 0; j < paramCount; ++j)
            sig->setDefaultValue(j, kUndefinedAtom);
    } else if (flags_ & kHasOptional) {
        int32_t optional = int32_t(TraitEntry::readU32(p));
        if (optional > paramCount)
            optional = paramCount;
        sig->optionalCount = optional;
        for (int32_t j = 0; j < optional; ++j) {
            uint32_t valueIndex = TraitEntry::readU32(p);
            uint8_t valueKind = *p++;
            Traits* type = sig->paramType(paramCount - optional + 1 + j);
            sig->setDefaultValue(j, pool_->slotDefaultValue(valueIndex, valueKind, raise, type));
        }
    }
    sig->native = isNative();
    sig->acceptsExtraArguments = flags_ & (kNeedArguments | kNeedRest | kIgnoreRest);
    if (!isNative() && bodyPosition_) {
        const uint8_t* body = bodyPosition_;
        sig->maxStack = int32_t(TraitEntry::readU32(body));
        sig->localCount = int32_t(TraitEntry::readU32(body));
        int32_t initScope = int32_t(TraitEntry::readU32(body));
        int32_t maxScope = int32_t(TraitEntry::readU32(body));
        sig->scopeDepth = maxScope - initScope;
        TraitEntry::readU32(body);
        sig->codePosition = body;
    }
    sig->frameSize = sig->maxStack + sig->localCount + sig->scopeDepth;
    return sig;
}

void MethodInfo::resolveSignature(bool raise)
{
    if (flags_ & kSignatureResolved)
        return;
    MethodSignature* sig = buildSignature(raise);
    if (!isNative() && (sig->frameSize < 0 || sig->localCount < 0 || sig->scopeDepth < 0)) {
        if (raise)
            throwVerifyError(pool_->core(), 1107);
    }
    if (declarer_ && declarer_->isInterface())
        flags_ &= ~uint64_t(kNotBound);
    flags_ |= kSignatureResolved;
    VMCore* core = pool_->core();
    gc::GC::writeBarrier(core->collector(), this, &signature_, core->collector()->weakRefFor(sig));
    core->signatureCache->add(sig);
    if (core->executionManager)
        core->executionManager->notifyMethodResolved(this, sig);
}

MethodSignature* MethodInfo::rebuildSignature()
{
    MethodSignature* sig = buildSignature(false);
    VMCore* core = pool_->core();
    gc::GC::writeBarrier(core->collector(), this, &signature_, core->collector()->weakRefFor(sig));
    core->signatureCache->add(sig);
    return sig;
}

Atom MethodInfo::argAsAtom(const uint64_t* cells, int32_t index, const uint8_t* kinds) const
{
    if (!(flags_ & kUnboxedArgs))
        return Atom(cells[index]);
    return cellAsAtom(pool_->core(), cells[index], kinds[index]);
}

Atom MethodInfo::cellAsAtom(VMCore* core, uint64_t cell, uint8_t kind)
{
    switch (kind) {
    case TraitsBindings::kStringSlot:
        return Atom(cell) | kStringTag;
    case TraitsBindings::kNamespaceSlot:
        return Atom(cell) | kNamespaceTag;
    case TraitsBindings::kObjectSlot:
        return Atom(cell) | kObjectTag;
    case TraitsBindings::kIntSlot:
        return core->intToAtom(int32_t(uint32_t(cell)));
    case TraitsBindings::kUintSlot:
        return core->uintToAtom(uint32_t(cell));
    case TraitsBindings::kBooleanSlot:
        return uint32_t(cell) ? kTrueAtom : kFalseAtom;
    case TraitsBindings::kNumberSlot: {
        double value;
        std::memcpy(&value, &cell, sizeof(value));
        return core->doubleToAtom(value);
    }
    default:
        return Atom(cell);
    }
}

void MethodInfo::argsAsAtoms(const uint64_t* cells, int32_t start, int32_t count, const uint8_t* kinds,
                             Atom* out) const
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = argAsAtom(cells, start + i, kinds);
}

namespace {

double numberOf(Atom value)
{
    if (atomIsInteger(value))
        return double(atomIntegerValue(value));
    if (atomKind(value) == kDoubleTag && value >= 8)
        return *static_cast<const double*>(atomPointer(value));
    return 0;
}

} // namespace

void MethodInfo::setArgFromAtom(uint64_t* cells, int32_t index, const uint8_t* kinds, Atom value) const
{
    if (!(flags_ & kUnboxedArgs)) {
        cells[index] = value;
        return;
    }
    switch (kinds[index]) {
    case TraitsBindings::kStringSlot:
    case TraitsBindings::kNamespaceSlot:
    case TraitsBindings::kObjectSlot:
        cells[index] = value & ~kAtomTagMask;
        break;
    case TraitsBindings::kIntSlot:
    case TraitsBindings::kUintSlot:
        cells[index] = uint32_t(pool_->core()->atomToInt32(value));
        break;
    case TraitsBindings::kBooleanSlot:
        cells[index] = value > 7 ? 1 : 0;
        break;
    case TraitsBindings::kNumberSlot: {
        double number = numberOf(value);
        std::memcpy(&cells[index], &number, sizeof(number));
        break;
    }
    default:
        cells[index] = value;
        break;
    }
}

void MethodInfo::setArgsFromAtoms(uint64_t* cells, int32_t start, int32_t count, const uint8_t* kinds,
                                  const Atom* values) const
{
    for (int32_t i = 0; i < count; ++i)
        setArgFromAtom(cells, start + i, kinds, values[i]);
}

void MethodInfo::writeName(TextWriter& writer)
{
    VMCore* core = pool_->core();
    if (!core->options.keepMethodNames) {
        writer.writeCString("MethodInfo-").writeInt(methodId_);
        return;
    }
    String* own = pool_->methodNameText(methodId_);
    if (own && own->isEmpty())
        own = core->constant(CoreString::Anonymous);
    if (!declarer_) {
        if (own)
            writer.writeString(own);
        else
            writer.writeCString("MethodInfo-").writeInt(methodId_);
        return;
    }
    TextWriter declarerText(core);
    declarer_->writeName(declarerText);
    String* typeText = declarerText.toString();
    if (core->options.olderVectorNames) {
        static const char* const kNew[] = {"Vector.<Number>", "Vector.<int>", "Vector.<uint>", "Vector.<*>"};
        static const char* const kOld[] = {"Vector$double", "Vector$int", "Vector$uint", "Vector$object"};
        for (int i = 0; i < 4; ++i) {
            if (typeText->indexOfLatin1(kNew[i], checkedStrlen(kNew[i]), 0, typeText->length()) >= 0) {
                typeText = core->newStringLatin1(kOld[i]);
                break;
            }
        }
    }
    if (declarer_->init() == this) {
        writer.writeString(typeText);
        if (declarer_->kind() == Traits::kClass)
            writer.writeCString("cinit");
        else if (declarer_->kind() == Traits::kScript)
            writer.writeCString("$init");
        return;
    }
    if (!own) {
        writer.writeCString("MethodInfo-").writeInt(methodId_);
        return;
    }
    writer.writeString(typeText);
    writer.writeCString((flags_ & kGetter) ? "/get " : (flags_ & kSetter) ? "/set " : "/");
    writer.writeString(own);
}

String* MethodInfo::getMethodName()
{
    TextWriter writer(pool_->core());
    writeName(writer);
    return writer.toString();
}

void MethodInfo::writeNameOf(TextWriter& writer, const MethodInfo* method)
{
    const_cast<MethodInfo*>(method)->writeName(writer);
}

} // namespace vm
