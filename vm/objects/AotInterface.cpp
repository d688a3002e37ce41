#include "vm/objects/AotInterface.h"

#include "vm/abc/BlockRecords.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/InterfaceCallCache.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"

#include <utility>
#include <vector>

namespace vm {

MethodEnv* aotEnvOf(const MethodFrame* frame)
{
    return frame->env();
}

void aotCheckInterrupt(AotFrame* frame)
{
    frame->core->checkInterrupt(frame->env());
}

Toplevel* aotToplevelOf(const MethodFrame* frame)
{
    return frame->env()->toplevel();
}

// --- frames and lookups ---

VMObject** aotDefinitionSlot(MethodFrame* frame, uint32_t multinameIndex)
{
    return &aotEnvOf(frame)->blockEnv()->definitions()->slots()[multinameIndex];
}

VMObject* aotFillDefinitionSlot(VMObject** slot, MethodFrame* frame)
{
    MethodEnv* env = aotEnvOf(frame);
    BlockEnv* blockEnv = env->blockEnv();
    DefinitionSlotTable* table = blockEnv->definitions();
    const Multiname* name = blockEnv->multiname(table->indexOf(slot));
    uintptr_t found = name ? DomainLookup::scriptEnvForBlock(blockEnv, *name) : 0;
    Toplevel* toplevel = env->toplevel();
    if (!found)
        toplevel->throwError(kClassReferenceError, 1065, env->core()->formatMultiname(name));
    if (found == DomainLookup::kAmbiguous)
        toplevel->throwError(kClassReferenceError, 1008, env->core()->formatMultiname(name));
    VMObject* global = reinterpret_cast<ScriptInitEnv*>(found)->ensureRun();
    table->store(slot, global);
    return global;
}

VMObject* aotFillDefinitionSlotIfEmpty(VMObject** slot, MethodFrame* frame)
{
    return *slot ? *slot : aotFillDefinitionSlot(slot, frame);
}

PoolObject* aotFindBlockCache(PoolObject* ownPool, CompiledBlockDescriptor* descriptor)
{
    struct Pair {
        PoolObject* pool;
        VMCore* core;
    };
    auto* begin = static_cast<Pair*>(descriptor->pairsStart);
    auto* end = static_cast<Pair*>(descriptor->pairsEnd);
    std::vector<Pair> pairs(begin, end);
    PoolObject* found = nullptr;
    for (const Pair& pair : pairs) {
        if (pair.core == ownPool->core())
            found = pair.pool;
    }
    return found;
}

String* aotPoolString(PoolObject* pool, uint32_t index)
{
    return index == 0 ? pool->core()->emptyString() : pool->stringAt(index);
}

const Multiname* aotMultiname(MethodFrame* frame, uint32_t index)
{
    return aotEnvOf(frame)->blockEnv()->multiname(index);
}

MethodEnv* aotMethodEnvOfReceiver(MethodFrame* frame, uint32_t dispatchId, Atom receiver)
{
    return aotToplevelOf(frame)->vtableOfAtom(receiver)->methodAt(dispatchId);
}

MethodEnv* aotMethodEnvOfObject(MethodFrame* frame, uint32_t dispatchId, VMObject* receiver)
{
    if (!receiver)
        aotToplevelOf(frame)->throwTypeError(1009);
    return receiver->vtable()->methodAt(dispatchId);
}

MethodEnv* aotInterfaceMethodEnv(MethodFrame* frame, uintptr_t interfaceMethod, VMObject* receiver)
{
    if (!receiver)
        aotToplevelOf(frame)->throwTypeError(1009);
    return receiver->vtable()->interfaceMethod(reinterpret_cast<MethodInfo*>(interfaceMethod));
}

MethodEnv* aotInterfaceMethodEnvCached(MethodFrame* frame, InterfaceCallCache* cache, uintptr_t interfaceMethod,
                                       VMObject* receiver)
{
    if (!receiver)
        aotToplevelOf(frame)->throwTypeError(1009);
    VTable* vtable = receiver->vtable();
    Traits* traits = vtable->traits();
    // Verify-only runs key every interface method alike: they keep to the uncached search.
    if (!traits || vtable->core()->options.verifyOnly)
        return vtable->interfaceMethod(reinterpret_cast<MethodInfo*>(interfaceMethod));
    uint64_t key = traits->cacheKey();
    if (cache->older.traitsKey == key)
        std::swap(cache->recent, cache->older);
    if (cache->recent.traitsKey == key) {
        if (MethodEnv* env = vtable->methodAt(cache->recent.dispatchId))
            return env;
    }
    uint32_t id = vtable->interfaceDispatchId(reinterpret_cast<MethodInfo*>(interfaceMethod));
    if (cache->recent.traitsKey != key)
        cache->older = cache->recent;
    cache->recent = {key, id};
    return vtable->methodAt(id);
}

static MethodEnv* primitiveMethodEnv(MethodFrame* frame, int32_t classId, uint32_t dispatchId)
{
    return aotToplevelOf(frame)->getClass(classId)->instanceVTable()->methodAt(dispatchId);
}

MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t dispatchId)
{
    return primitiveMethodEnv(frame, kClassString, dispatchId);
}

MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t dispatchId)
{
    return primitiveMethodEnv(frame, kClassNumber, dispatchId);
}

MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t dispatchId)
{
    return primitiveMethodEnv(frame, kClassNamespace, dispatchId);
}

// --- exceptions ---

namespace {

uint32_t readIndex(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int32_t shift = 0, i = 0; i < 5; ++i, shift += 7) {
        value |= uint32_t(bytes[i] & 0x7F) << shift;
        if (!(bytes[i] & 0x80))
            break;
    }
    return value;
}

} // namespace

int32_t aotFindExceptionHandler(MethodEnv* env, TryFrame* tryFrame, int32_t position, int32_t handlerCount,
                                const AotExceptionHandler* handlers, Traits** catchTypes, Atom* out)
{
    tryFrame->beginCatch();
    VMCore* core = env->core();
    Exception* exception = core->currentException;
    PoolObject* pool = env->blockEnv()->pool();
    if (!exception->isUncatchable()) {
        for (int32_t i = 0; i < handlerCount; ++i) {
            const AotExceptionHandler& handler = handlers[i];
            if (position < handler.from || position >= handler.to)
                continue;
            uint32_t typeIndex = readIndex(handler.entry);
            if (typeIndex && !catchTypes[i])
                catchTypes[i] = pool->resolveTypeName(typeIndex, true, false);
            if (!typeIndex || env->toplevel()->atomIsType(exception->value, catchTypes[i])) {
                *out = exception->value;
                return i;
            }
        }
    }
    core->throwException(exception);
}

Traits* aotResolveCatchType(MethodEnv* env, const AotExceptionHandler* handler)
{
    if (!handler->variableName)
        return env->toplevel()->objectClass()->instanceTraits();
    const Multiname* variable = env->blockEnv()->multiname(uint32_t(handler->variableName));
    if (!variable)
        env->toplevel()->throwVerifyError(1107);
    return Traits::newCatchTraits(true, env->blockEnv()->pool(), handler->entry, variable->name,
                                  variable->namespaceAt(0));
}

Atom aotNewCatchScope(MethodFrame* frame, Traits* catchTraits)
{
    return aotEnvOf(frame)->newcatch(catchTraits)->toAtom();
}

void aotThrow(MethodFrame* frame, Atom value)
{
    aotEnvOf(frame)->core()->throwAtom(value);
}

void aotThrowNullPointer(MethodEnv* env)
{
    env->toplevel()->throwTypeError(1009);
}

void aotThrowNullOrUndefined(MethodEnv* env, Atom value)
{
    env->toplevel()->throwNullOrUndefined(value);
}

// --- creation ---

namespace {

ScopeTypeList* scopeTypesFor(MethodEnv* env, Traits* owner, Traits* const* scopeTypes, int32_t withCount,
                             int32_t scopeCount, Traits* extra)
{
    return ScopeTypeList::create(env->collector(), owner, env->scope()->scopeTypes(), scopeTypes, scopeCount,
                                 withCount, extra);
}

} // namespace

FunctionObject* aotNewFunction(MethodEnv* env, uint32_t methodIndex, Traits* const* scopeTypes, int32_t withCount,
                               int32_t scopeCount, const Atom* scopeValues)
{
    MethodInfo* method = env->blockEnv()->pool()->methodAt(methodIndex);
    if (!method->declaringScope()) {
        Traits* functionTraits = env->toplevel()->functionClass()->instanceTraits();
        method->bindToScope(true, scopeTypesFor(env, functionTraits, scopeTypes, withCount, scopeCount, nullptr));
        method->bindActivation();
    }
    return env->newfunction(method, scopeValues, method->declaringScope());
}

ClassClosure* aotNewClass(MethodEnv* env, uint32_t classIndex, Traits* const* scopeTypes, ClassClosure* base,
                          int32_t withCount, int32_t scopeCount, const Atom* scopeValues)
{
    Traits* classTraits = env->blockEnv()->pool()->classAt(classIndex);
    Traits* instanceTraits = classTraits->instanceTraits();
    classTraits->resolve(true);
    instanceTraits->resolve(true);
    if (!classTraits->declaringScope()) {
        ScopeTypeList* classScope = scopeTypesFor(env, classTraits, scopeTypes, withCount, scopeCount, classTraits);
        classTraits->setDeclaringScope(classScope);
        if (!instanceTraits->declaringScope())
            instanceTraits->setDeclaringScope(ScopeTypeList::create(env->collector(), instanceTraits, classScope,
                                                                    &classTraits, 1, 0, instanceTraits));
    }
    classTraits->bindCompiledActivations();
    instanceTraits->bindCompiledActivations();
    return env->newclass(classTraits, base, env->scope(), scopeValues, classTraits->declaringScope(),
                         int32_t(classIndex));
}

VMObject* aotNewActivation(MethodEnv* env)
{
    VMObject* activation = env->newActivation();
    MethodEnv* init = activation->vtable()->init();
    if (!init)
        return activation;
    // The compiled initializer's environment is found at its number, as the compiled code expects.
    int32_t number = init->method()->methodId();
    if (number >= 0)
        env->blockEnv()->storeMethodEnv(uint32_t(number), init);
    Atom argv[1] = {activation->toAtom()};
    init->invoke(0, argv);
    return activation;
}

VMObject* aotNewObject(MethodFrame* frame, int32_t count, const Atom* pairs)
{
    return aotEnvOf(frame)->newobject(pairs, count);
}

namespace {
ArrayObject* newArrayOf(Toplevel* toplevel, const Atom* values, int32_t count)
{
    ClassClosure* arrayClass = toplevel->getClass(kClassArray);
    return static_cast<ArrayClass*>(arrayClass)->newArrayFromValues(values, count > 0 ? uint32_t(count) : 0);
}
} // namespace

ArrayObject* aotNewArray(MethodFrame* frame, int32_t count, const Atom* values)
{
    return newArrayOf(aotToplevelOf(frame), values, count);
}

ArrayObject* aotCreateRestArray(MethodEnv* env, const Atom* firstRest, int32_t restCount)
{
    return newArrayOf(env->toplevel(), firstRest, restCount);
}

ArrayObject* aotCreateArguments(MethodEnv* env, const Atom* argv, int32_t argc)
{
    return env->createArguments(argv, argc);
}

Atom aotConstructValue(MethodFrame* frame, Atom value, int32_t count, Atom* values)
{
    if (atomKind(value) != kObjectTag || atomIsNull(value))
        aotToplevelOf(frame)->throwTypeError(1007);
    return static_cast<VMObject*>(atomPointer(value))->construct(count - 1, values);
}

Atom aotApplyType(MethodFrame* frame, int32_t count, Atom* values)
{
    if (atomKind(values[0]) != kObjectTag || atomIsNull(values[0]))
        aotToplevelOf(frame)->throwTypeError(1127);
    return static_cast<VMObject*>(atomPointer(values[0]))->applyTypeArgs(count - 1, values + 1);
}

ClassClosure* aotVectorClassFor(MethodFrame* frame, Traits*, ClassClosure* elementClass)
{
    return VectorClass::specializationIn(aotToplevelOf(frame), elementClass);
}

Atom aotCallFunctionValue(Toplevel* toplevel, Atom value, int32_t argc, Atom* argv)
{
    return toplevel->callValue(value, argc, argv);
}

// --- the debugger ---

void aotDebugFile(ScriptStackNode* node, uint32_t stringIndex)
{
    if (node->core)
        node->fileName = aotPoolString(node->method->pool(), stringIndex);
}

} // namespace vm
