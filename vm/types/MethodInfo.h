#pragma once

#include "vm/abc/BlockNatives.h"
#include "vm/core/Atom.h"

#include "gc/GCFinalizedObject.h"
#include "gc/GCWeakRef.h"

#include <cstdint>

namespace vm {

class ExceptionHandlerTable;
class InterpreterCode;
class MethodSignature;
class PoolObject;
class ScopeTypeList;
class String;
class TextWriter;
class Traits;
class VMCore;

// One method of a block: its id, where its signature and body lie, its
// 40-bit flag word, its declaring and activation types and, for native and
// compiled methods, the binding. The resolved signature is derived data.
class MethodInfo : public gc::GCFinalizedObject {
public:
    enum Flags : uint64_t {
        kNeedArguments = 0x01,
        kNeedActivation = 0x02,
        kNeedRest = 0x04,
        kHasOptional = 0x08,
        kIgnoreRest = 0x10,
        kNative = 0x20,
        kSetsDxns = 0x40,
        kHasParamNames = 0x80,
        kGetter = 0x100,
        kSetter = 0x200,
        kOverride = 0x400,
        kReceiverConversion = 0x1000,
        kHasNativeEntry = 0x2000,
        kNeedsDxns = 0x4000,
        kHasExceptions = 0x8000,
        kFinal = 0x40000,
        kBoundToTraits = 0x80000,
        kNotBound = 0x100000,
        kSignatureResolved = 0x200000,
        kInitializer = 0x400000,
        kUnboxedArgs = 0x800000,
        kAllParamsUntyped = 0x20000000,
        kFunctionClosure = 0x40000000,
        kAllOptionalUndefined = 0x80000000,
        kHasDeclarer = 1ull << 32,
        kCompiledBody = 1ull << 33,
        kOsrArmed = 1ull << 35,
        kDescriptorMark = 1ull << 36,
        // Verify-all bookkeeping of the execution manager.
        kVerified = 1ull << 37,
        kQueued = 1ull << 38,
    };

    static MethodInfo* create(int32_t methodId, PoolObject* pool, const uint8_t* infoPosition, uint8_t flagsByte,
                              const BlockNatives::Binding* binding);
    static MethodInfo* newSlotInitializer(Traits* traits);
    // The initializer of a compiled method's activation type: a compiled body bound through the
    // invoker, registered in the block environment's table at methodId (-1: not registered).
    static MethodInfo* newCompiledActivationInit(Traits* activation, CompiledCode body,
                                                 const BlockNatives::Binding& binding, int32_t methodId);

    int32_t methodId() const { return methodId_; }
    PoolObject* pool() const { return pool_; }
    const uint8_t* infoPosition() const { return infoPosition_; }
    uint64_t flags() const { return flags_; }
    void setFlags(uint64_t bits) { flags_ |= bits; }
    void clearFlags(uint64_t bits) { flags_ &= ~bits; }
    bool isNative() const { return flags_ & kNative; }
    // What call sites that called this method remember it by (CacheKey.h).
    uint64_t cacheKey() const { return cacheKey_; }
    bool isResolved() const { return flags_ & kSignatureResolved; }
    const BlockNatives::Binding& binding() const { return binding_; }
    CompiledCode compiledCode() const { return compiledCode_; }
    void setCompiledCode(CompiledCode code) { compiledCode_ = code; }
    const uint8_t* bodyPosition() const { return bodyPosition_; }
    void setBodyPosition(const uint8_t* position) { bodyPosition_ = position; }
    uint32_t osrCount = 0;

    // The declaring type: the traits bound with setDeclaringTraits, or those of the scope a
    // function closure was bound to.
    Traits* declaringTraits() const;
    // Records the declarer once; a method that has one keeps it and answers false.
    bool setDeclaringTraits(Traits* traits);
    // Binds a function closure to the scope it is created in; a second binding, or one of a
    // method that has a declarer, is refused with VerifyError 1107.
    void bindToScope(bool raise, ScopeTypeList* scope);
    // The scope the method was bound to; for other methods that of their declaring type.
    ScopeTypeList* declaringScope() const;
    Traits* activationTraits() const;
    void setActivationTraits(Traits* traits);
    ScopeTypeList* activationScope() const { return activationScope_; }
    void setActivationScope(ScopeTypeList* scope);
    // For a method that needs an activation: the activation type's compiled initializer from the
    // block's descriptor (unless it has an initializer) and the activation's scope, the method's
    // declaring scope re-labelled (unless the method has one; none without a declaring scope).
    void bindActivation();
    ExceptionHandlerTable* exceptionHandlers() const { return handlers_; }
    void setExceptionHandlers(ExceptionHandlerTable* table);
    // The decoded body the interpreter runs, made when the method is verified.
    InterpreterCode* interpreterCode() const { return interpreterCode_; }
    void setInterpreterCode(InterpreterCode* code);
    bool isInitializer() const;

    void resolveSignature(bool raise);
    // Inline while the record lives: every call through the invoke entries fetches it.
    MethodSignature* getSignature()
    {
        void* kept = signature_ ? signature_->target() : nullptr;
        return kept ? static_cast<MethodSignature*>(kept) : rebuildSignature();
    }

    // Arguments in native form (kUnboxedArgs): one 8-byte cell per argument whose meaning the
    // slot storage kind of the argument gives; without the flag the cells hold atoms.
    Atom argAsAtom(const uint64_t* cells, int32_t index, const uint8_t* kinds) const;
    void argsAsAtoms(const uint64_t* cells, int32_t start, int32_t count, const uint8_t* kinds, Atom* out) const;
    void setArgFromAtom(uint64_t* cells, int32_t index, const uint8_t* kinds, Atom value) const;
    void setArgsFromAtoms(uint64_t* cells, int32_t start, int32_t count, const uint8_t* kinds,
                          const Atom* values) const;
    // One 8-byte cell read as an atom by its slot storage kind (TraitsBindings::SlotKind).
    static Atom cellAsAtom(VMCore* core, uint64_t cell, uint8_t kind);

    // The printable name ("p::C/get x", "C$cinit", ...), or null when it has none.
    String* getMethodName();
    void writeName(TextWriter& writer);
    // Installs the name writer of the core's error texts.
    static void writeNameOf(TextWriter& writer, const MethodInfo* method);

private:
    MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* infoPosition);
    MethodSignature* buildSignature(bool raise);
    MethodSignature* rebuildSignature();

    gc::GCWeakRef* signature_ = nullptr;
    Traits* declarer_ = nullptr;
    Traits* activation_ = nullptr;
    ScopeTypeList* declaringScope_ = nullptr;
    ScopeTypeList* activationScope_ = nullptr;
    ExceptionHandlerTable* handlers_ = nullptr;
    InterpreterCode* interpreterCode_ = nullptr;
    PoolObject* pool_;
    const uint8_t* infoPosition_;
    int32_t methodId_;
    const uint8_t* bodyPosition_ = nullptr;
    BlockNatives::Binding binding_ = {};
    CompiledCode compiledCode_ = nullptr;
    uint64_t flags_ = 0;
    uint64_t cacheKey_;
};

} // namespace vm
