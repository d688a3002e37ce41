#include "vm/objects/PropertyCache.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/StringNatives.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/exec/NativeThunk.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

// The receiver when it is an object of the type the cache was filled for, else null.
VMObject* cachedReceiver(Atom receiver, const PropertyCache* cache)
{
    if (atomKind(receiver) != kObjectTag || atomIsNull(receiver))
        return nullptr;
    auto* object = static_cast<VMObject*>(atomPointer(receiver));
    VTable* vtable = object->vtable();
    return vtable && vtable->traits() && vtable->traits()->cacheKey() == cache->traitsKey ? object : nullptr;
}

// Plain objects and class objects (functions among them) answer names from their own table and
// then their delegates; other C++ classes may answer them their own way.
bool answersNamesFromTable(VMObject* object)
{
    return object->isPlainObject() || object->asClassClosure();
}

// Where the object keeps the dynamic property of a plain public name it has just read, written or
// called, in a form the hit paths can check; nothing for objects that answer names their own way.
void rememberDynamic(PropertyCache* cache, VMObject* object, Traits* traits, const Multiname* name)
{
    if (!traits->isDynamic() || !answersNamesFromTable(object))
        return;
    AtomHashtable* table = object->tableIfAny();
    Atom key = object->normalizeKey(name->name->toAtom());
    int32_t position = table ? table->positionOfKey(key) : -1;
    if (position < 0)
        return;
    cache->kind = PropertyCache::kDynamic;
    cache->key = key;
    cache->position = uint32_t(position);
    cache->tableOffset = traits->dynamicTablePosition();
    cache->classWord = object->classWord();
    cache->traitsKey = traits->cacheKey();
}

// The dynamic table of a receiver of the cached type, when it is a plain object like the one the
// cache was filled with; else null.
AtomHashtable* cachedTable(VMObject* object, const PropertyCache* cache)
{
    if (object->classWord() != cache->classWord)
        return nullptr;
    return reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(object) + cache->tableOffset);
}

// What the slot at position holds: atoms and objects (functions and classes among them) are read
// in place, a slot of any other kind as every slot is.
[[gnu::always_inline]] inline Atom slotValue(VMObject* object, uint32_t position)
{
    const TraitsBindings::SlotRecord slot {nullptr, position};
    const char* place = reinterpret_cast<const char*>(object) + slot.offset();
    switch (slot.slotKind()) {
    case TraitsBindings::kAtomSlot:
        return *reinterpret_cast<const Atom*>(place);
    case TraitsBindings::kObjectSlot:
        return *reinterpret_cast<const uintptr_t*>(place) | kObjectTag;
    default:
        return object->getSlotAtomAt(position);
    }
}

// What a slot or dynamic-entry cache holds for object; false when the cache does not answer.
[[gnu::always_inline]] inline bool cachedValue(VMObject* object, const PropertyCache* cache, Atom& value)
{
    switch (cache->kind) {
    case PropertyCache::kSlot:
        value = slotValue(object, cache->position);
        return true;
    case PropertyCache::kDynamic: {
        AtomHashtable* table = cachedTable(object, cache);
        return table && table->valueAtPosition(int32_t(cache->position), cache->key, value);
    }
    default:
        return false;
    }
}

// Whether a read of a name on the object finds nothing in its own dynamic table.
bool hasNoOwnProperties(VMObject* object)
{
    AtomHashtable* table = object->tableIfAny();
    return !table || table->count() == 0;
}

// Remembers a call of name on an Array of the class itself that found, on the array's prototype
// and not on the array, a function of Array's own prototype push.
void rememberPrototypePush(PropertyCache* cache, ArrayObject* array, Traits* traits, const Multiname* name)
{
    VMObject* prototype = array->delegate();
    if (!array->isExactArray() || !hasNoOwnProperties(array) || !prototype ||
        !(answersNamesFromTable(prototype) || prototype->asArray()))
        return;
    AtomHashtable* table = prototype->tableIfAny();
    Atom key = prototype->normalizeKey(name->name->toAtom());
    int32_t position = table && table->capacity() ? table->positionOfKey(key) : -1;
    Atom value = kUndefinedAtom;
    if (position < 0 || !table->valueAtPosition(position, key, value))
        return;
    VMObject* function = objectOrNull(value);
    auto* arrays = static_cast<ArrayClass*>(array->toplevel()->classIfCreated(kClassArray));
    if (!function || !arrays || !arrays->isPrototypePush(function))
        return;
    cache->kind = PropertyCache::kPrototypePush;
    cache->key = key;
    cache->position = uint32_t(position);
    cache->classWord = prototype->classWord();
    cache->functionWord = function->classWord();
    cache->methodKey = function->functionCallEnv()->method()->cacheKey();
    cache->traitsKey = traits->cacheKey();
}

// The prototype's push function a site learnt, while the array (of the site's type) has no
// property of its own and its prototype still holds a function of the same C++ class running the
// same method at the learnt place; else null.
VMObject* cachedPrototypePush(VMObject* array, const PropertyCache* cache)
{
    VMObject* prototype = array->delegate();
    if (!hasNoOwnProperties(array) || !prototype || prototype->classWord() != cache->classWord)
        return nullptr;
    Atom value;
    AtomHashtable* table = prototype->tableIfAny();
    if (!table || !table->valueAtPosition(int32_t(cache->position), cache->key, value))
        return nullptr;
    VMObject* function = objectOrNull(value);
    if (!function || function->classWord() != cache->functionWord)
        return nullptr;
    MethodEnv* env = function->functionCallEnv();
    return env && env->method()->cacheKey() == cache->methodKey ? function : nullptr;
}

void remember(PropertyCache* cache, Traits* traits, PropertyCache::Kind kind, uint32_t position, Traits* slotType)
{
    cache->kind = kind;
    cache->position = position;
    cache->slotType = slotType;
    cache->traitsKey = traits->cacheKey();
}

enum class Access { kRead, kWrite, kCall };

bool isStringValue(Atom value)
{
    return atomKind(value) == kStringTag && !atomIsNull(value);
}

// Whether the binding a read of a String value found in its vtable is the getter of String's own length.
bool readsStringLength(VTable* vtable, intptr_t binding)
{
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    if (kind != TraitsBindings::kGet && kind != TraitsBindings::kGetSet)
        return false;
    const MethodInfo* getter = vtable->methodAt(TraitsBindings::idOf(binding))->method();
    return !getter->compiledCode() && (getter->flags() & MethodInfo::kNative) &&
           getter->binding().handler == NativeThunkSupport::handlerAddress(&StringNatives::lengthOf);
}

// Whether the method at dispatch id of receiver is Array's own push and receiver an Array, so that
// every object of its type pushes through ArrayObject::push, as the method's native does.
bool callsArrayPush(Atom receiver, uint32_t id)
{
    auto* object = static_cast<VMObject*>(atomPointer(receiver));
    return object->asArray() && ArrayObject::isPushMethod(object->vtable()->methodAt(id)->method());
}

// Fills the cache after a slow access of the name found `binding`: a slot (constants only for reads
// and calls), an accessor that has the half a read or write calls, a method for calls, or a plain
// object's own dynamic property.
void fill(PropertyCache* cache, Atom receiver, Traits* traits, const Multiname* name, intptr_t binding, Access access)
{
    if (atomKind(receiver) != kObjectTag || !traits)
        return;
    *cache = PropertyCache();
    uint32_t id = TraitsBindings::idOf(binding);
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    switch (kind) {
    case TraitsBindings::kConst:
        if (access == Access::kWrite)
            break;
        [[fallthrough]];
    case TraitsBindings::kVar: {
        const TraitsBindings::SlotRecord& slot = traits->getBindings()->slot(id);
        remember(cache, traits, PropertyCache::kSlot, slot.position, slot.type);
        break;
    }
    case TraitsBindings::kGet:
    case TraitsBindings::kSet:
        if ((kind == TraitsBindings::kSet) != (access == Access::kWrite))
            break;
        [[fallthrough]];
    case TraitsBindings::kGetSet:
        if (access != Access::kCall)
            remember(cache, traits, PropertyCache::kAccessor, id, nullptr);
        break;
    case TraitsBindings::kMethod:
        if (access == Access::kCall)
            remember(cache, traits, callsArrayPush(receiver, id) ? PropertyCache::kArrayPush : PropertyCache::kMethod,
                     id, nullptr);
        break;
    case TraitsBindings::kNone: {
        auto* object = static_cast<VMObject*>(atomPointer(receiver));
        if (ArrayObject* array = object->asArray(); array && access == Access::kCall)
            rememberPrototypePush(cache, array, traits, name);
        else
            rememberDynamic(cache, object, traits, name);
        break;
    }
    default:
        break;
    }
}

// Asks a constructor the site cannot enter directly to construct, and teaches the site how to enter
// its initializer next time when it is a class object whose construct is the generic one.
[[gnu::noinline]] Atom constructAndLearn(ConstructSiteCache* cache, VMObject* constructor, int32_t argc, Atom* argv)
{
    if (!ClassClosure::constructsGenerically(constructor))
        return constructor->construct(argc, argv);
    auto* c = static_cast<ClassClosure*>(constructor);
    Atom made = c->construct(argc, argv);
    cache->init.argc = -1;
    VTable* instance = c->instanceVTable();
    MethodEnv* init = instance ? instance->init() : nullptr;
    if (init && init->entry == Invoker::aotInvoke && Invoker::learnDirectCall(init, argc, cache->init)) {
        cache->instanceKey = instance->traits()->cacheKey();
        cache->constructorWord = c->classWord();
    }
    return made;
}

// The initializer a construct site may still enter directly for the class object it read from its
// slot: that of a class object of the C++ class, instance type and argument count the site learnt;
// else null.
[[gnu::always_inline]] inline MethodEnv* learntInitializer(const ConstructSiteCache* cache, VMObject* constructor,
                                                           int32_t argc)
{
    if (constructor->classWord() != cache->constructorWord || cache->init.argc != argc)
        return nullptr;
    VTable* instance = static_cast<ClassClosure*>(constructor)->instanceVTable();
    MethodEnv* init = instance ? instance->init() : nullptr;
    return init && instance->traits()->cacheKey() == cache->instanceKey && init->entry == Invoker::aotInvoke ? init
                                                                                                              : nullptr;
}

// Constructs with the class object a construct site read from its slot, without the virtual
// construct and the generic invoker when the site may enter its initializer directly.
Atom constructFromSlot(ConstructSiteCache* cache, VMObject* constructor, int32_t argc, Atom* argv)
{
    if (MethodEnv* init = learntInitializer(cache, constructor, argc))
        return Invoker::constructDirect(static_cast<ClassClosure*>(constructor), init, cache->init, argv);
    return constructAndLearn(cache, constructor, argc, argv);
}

// Constructs with whatever a slot of the site's receiver type holds: TypeError 1007 for a value
// that is no object.
[[gnu::noinline]] Atom constructFromSlotValue(MethodFrame* frame, ConstructSiteCache* cache, VMObject* object,
                                              int32_t argc, Atom* argv)
{
    if (VMObject* constructor = objectOrNull(slotValue(object, cache->position)))
        return constructFromSlot(cache, constructor, argc, argv);
    aotToplevelOf(frame)->throwTypeError(1007);
}

// A construct the site has not learnt: the name is resolved on the receiver, and a constructor
// found in a slot is remembered by the slot's position.
[[gnu::noinline]] Atom constructResolving(MethodFrame* frame, ConstructSiteCache* cache, const Multiname* name,
                                          int32_t count, Atom* argv)
{
    Atom receiver = argv[0];
    Toplevel* toplevel = aotToplevelOf(frame);
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Traits* traits = vtable->traits();
    intptr_t binding = toplevel->lookupBinding(traits, name);
    *cache = ConstructSiteCache();
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    if (atomKind(receiver) == kObjectTag && traits && (kind == TraitsBindings::kVar || kind == TraitsBindings::kConst)) {
        const TraitsBindings::SlotRecord& slot = traits->getBindings()->slot(TraitsBindings::idOf(binding));
        remember(cache, traits, PropertyCache::kSlot, slot.position, slot.type);
    }
    return toplevel->constructProperty(name, count - 1, argv, vtable);
}

// A read the site has not learnt for this receiver: resolved, then learnt.
[[gnu::noinline]] Atom getResolving(MethodFrame* frame, PropertyCache* cache, const Multiname* name, Atom receiver)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    // A debugger sees natives run inside call records of their own: the length then takes the getter.
    if (cache->kind == PropertyCache::kStringLength && isStringValue(receiver) && !toplevel->core()->debugger)
        return VMCore::intToAtom(static_cast<String*>(atomPointer(receiver))->length());
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Traits* traits = vtable->traits();
    intptr_t binding = toplevel->lookupBinding(traits, name);
    Atom value = toplevel->getProperty(receiver, name, vtable);
    if (isStringValue(receiver) && readsStringLength(vtable, binding)) {
        *cache = PropertyCache();
        cache->kind = PropertyCache::kStringLength;
        return value;
    }
    fill(cache, receiver, traits, name, binding, Access::kRead);
    return value;
}

// Out of line, as the resolving paths are: the hit paths keep small frames.
[[gnu::noinline]] Atom callGetter(VMObject* object, const PropertyCache* cache, Atom receiver)
{
    Atom argv[1] = {receiver};
    return object->vtable()->methodAt(cache->position)->invoke(0, argv);
}

// A call the site has not learnt for this receiver: resolved, then learnt.
[[gnu::noinline]] Atom callResolving(MethodFrame* frame, PropertyCache* cache, const Multiname* name, int32_t count,
                                     Atom* argv)
{
    Atom receiver = argv[0];
    Toplevel* toplevel = aotToplevelOf(frame);
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Traits* traits = vtable->traits();
    intptr_t binding = toplevel->lookupBinding(traits, name);
    Atom result = toplevel->callBoundProperty(receiver, name, count - 1, argv, vtable, binding);
    // Learnt only once the call went through: a dynamic name the object does not answer throws on
    // the way, and a site that only ever throws has nothing worth keeping.
    fill(cache, receiver, traits, name, binding, Access::kCall);
    return result;
}

// A call of a method of the receiver's type, or of Array's own push, as the site learnt it.
[[gnu::noinline]] Atom callMethod(VMObject* object, const PropertyCache* cache, int32_t count, Atom* argv)
{
    // A debugger sees natives run inside call records of their own: push then takes the native call.
    if (cache->kind == PropertyCache::kArrayPush && !object->vtable()->toplevel()->core()->debugger)
        return integerAtom(static_cast<ArrayObject*>(object)->push(argv + 1, uint32_t(count - 1)));
    return object->vtable()->methodAt(cache->position)->invoke(count - 1, argv);
}

// A push the site learnt from an array's prototype, while the prototype still holds it.
[[gnu::noinline]] Atom callPrototypePush(MethodFrame* frame, PropertyCache* cache, const Multiname* name,
                                         VMObject* object, int32_t count, Atom* argv)
{
    VMObject* function = cachedPrototypePush(object, cache);
    if (!function)
        return callResolving(frame, cache, name, count, argv);
    // The function's own fast path: a dense run up to the length takes the values in bulk.
    auto* array = static_cast<ArrayObject*>(object);
    if (array->isDenseToLength() && !object->vtable()->toplevel()->core()->debugger)
        return integerAtom(array->push(argv + 1, uint32_t(count - 1)));
    return function->call(count - 1, argv);
}

} // namespace

void aotSetPropertyCached(MethodFrame* frame, PropertyCache* cache, const Multiname* name, Atom receiver,
                          Atom value)
{
    if (VMObject* object = cachedReceiver(receiver, cache)) {
        switch (cache->kind) {
        case PropertyCache::kSlot:
            object->coerceAndSetSlotAt(cache->slotType, cache->position, value);
            return;
        case PropertyCache::kAccessor: {
            Atom argv[2] = {receiver, value};
            object->vtable()->methodAt(cache->position + 1)->invoke(1, argv);
            return;
        }
        case PropertyCache::kDynamic:
            if (AtomHashtable* table = cachedTable(object, cache);
                table && table->replaceAtPosition(int32_t(cache->position), cache->key, value))
                return;
            break;
        default:
            break;
        }
    }
    Toplevel* toplevel = aotToplevelOf(frame);
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    Traits* traits = vtable->traits();
    intptr_t binding = toplevel->lookupBinding(traits, name);
    toplevel->setPropertyWithBinding(receiver, name, value, vtable, binding);
    fill(cache, receiver, traits, name, binding, Access::kWrite);
}

Atom aotGetPropertyCached(MethodFrame* frame, PropertyCache* cache, const Multiname* name, Atom receiver)
{
    if (VMObject* object = cachedReceiver(receiver, cache)) {
        if (cache->kind == PropertyCache::kAccessor)
            return callGetter(object, cache, receiver);
        if (Atom value; cachedValue(object, cache, value))
            return value;
    }
    return getResolving(frame, cache, name, receiver);
}

Atom aotCallPropertyCached(MethodFrame* frame, CallSiteCache* cache, const Multiname* name, int32_t count,
                           Atom* argv)
{
    if (VMObject* object = cachedReceiver(argv[0], cache)) {
        switch (cache->kind) {
        case PropertyCache::kSlot:
        case PropertyCache::kDynamic:
            if (Atom value; cachedValue(object, cache, value)) {
                if (VMObject* function = objectOrNull(value))
                    return callFunctionCached(&cache->call, function, count - 1, argv);
            }
            break;
        case PropertyCache::kMethod:
        case PropertyCache::kArrayPush:
            return callMethod(object, cache, count, argv);
        case PropertyCache::kPrototypePush:
            return callPrototypePush(frame, cache, name, object, count, argv);
        default:
            break;
        }
    }
    return callResolving(frame, cache, name, count, argv);
}

Atom aotConstructPropertyCached(MethodFrame* frame, ConstructSiteCache* cache, const Multiname* name, int32_t count,
                                Atom* argv)
{
    if (VMObject* object = cachedReceiver(argv[0], cache); object && cache->kind == PropertyCache::kSlot) {
        // The learnt class object in an atom or object slot is entered with nothing but tail calls
        // on the way, so the common construct saves no registers here.
        const TraitsBindings::SlotRecord slot {nullptr, cache->position};
        const char* place = reinterpret_cast<const char*>(object) + slot.offset();
        VMObject* constructor = nullptr;
        if (slot.slotKind() == TraitsBindings::kAtomSlot)
            constructor = objectOrNull(*reinterpret_cast<const Atom*>(place));
        else if (slot.slotKind() == TraitsBindings::kObjectSlot)
            constructor = *reinterpret_cast<VMObject* const*>(place);
        if (MethodEnv* init = constructor ? learntInitializer(cache, constructor, count - 1) : nullptr)
            return Invoker::constructDirect(static_cast<ClassClosure*>(constructor), init, cache->init, argv);
        return constructFromSlotValue(frame, cache, object, count - 1, argv);
    }
    return constructResolving(frame, cache, name, count, argv);
}

} // namespace vm
