// The MethodEnv operations that carry out one instruction each when the
// operand types are not known statically.

#include "vm/types/MethodEnv.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <cmath>

namespace vm {

namespace {

bool isNonNullObject(Atom atom)
{
    return atomKind(atom) == kObjectTag && !atomIsNull(atom);
}

VMObject* objectOfAtom(Atom atom)
{
    return static_cast<VMObject*>(atomPointer(atom));
}

bool isNamespace(Atom atom)
{
    return atomKind(atom) == kNamespaceTag && !atomIsNull(atom);
}

const Namespace* namespaceOf(Atom atom)
{
    return static_cast<const Namespace*>(atomPointer(atom));
}

} // namespace

void MethodEnv::nullcheckfail(Atom atom)
{
    toplevel()->throwNullOrUndefined(atom);
}

Atom MethodEnv::getpropertyByInt(Atom object, int32_t index)
{
    if (index >= 0)
        return getpropertyByUint(object, uint32_t(index));
    Atom name = core()->internInt(index)->toAtom();
    if (isNonNullObject(object))
        return objectOfAtom(object)->getAtomProperty(name);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto->getAtomPropertyFromProtoChain(name, proto, toplevel()->traitsOfAtom(object));
}

Atom MethodEnv::getpropertyByUint(Atom object, uint32_t index)
{
    if (isNonNullObject(object))
        return objectOfAtom(object)->getUintProperty(index);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto->getAtomPropertyFromProtoChain(core()->internUint(index)->toAtom(), proto,
                                                toplevel()->traitsOfAtom(object));
}

Atom MethodEnv::getpropertyByDouble(Atom object, double index)
{
    if (index >= 0 && index <= 2147483647.0 && index == std::floor(index))
        return getpropertyByUint(object, uint32_t(index));
    Atom name = core()->internDouble(index)->toAtom();
    if (isNonNullObject(object))
        return objectOfAtom(object)->getAtomProperty(name);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto->getAtomPropertyFromProtoChain(name, proto, toplevel()->traitsOfAtom(object));
}

void MethodEnv::setpropertyByInt(Atom object, int32_t index, Atom value)
{
    if (index >= 0) {
        setpropertyByUint(object, uint32_t(index), value);
        return;
    }
    if (!isNonNullObject(object)) {
        Multiname m;
        toplevel()->publicName(core()->internInt(index), m);
        toplevel()->throwReferenceError(1056, &m, toplevel()->traitsOfAtom(object));
    }
    objectOfAtom(object)->setAtomProperty(core()->internInt(index)->toAtom(), value);
}

void MethodEnv::setpropertyByUint(Atom object, uint32_t index, Atom value)
{
    if (!isNonNullObject(object)) {
        Multiname m;
        toplevel()->publicName(core()->internUint(index), m);
        toplevel()->throwReferenceError(1056, &m, toplevel()->traitsOfAtom(object));
    }
    objectOfAtom(object)->setUintProperty(index, value);
}

void MethodEnv::initproperty(Atom object, const Multiname* name, Atom value, VTable* vtable)
{
    Toplevel* top = toplevel();
    Traits* declarer = nullptr;
    intptr_t binding = top->findBindingAndDeclarer(vtable->traits(), name, declarer);
    if (TraitsBindings::kindOf(binding) == TraitsBindings::kConst) {
        if (!declarer || declarer->init() != method())
            top->throwReferenceError(1074, name, vtable->traits());
        binding = TraitsBindings::makeBinding(TraitsBindings::idOf(binding), TraitsBindings::kVar);
    }
    top->setPropertyWithBinding(object, name, value, vtable, binding);
}

Atom MethodEnv::deleteproperty(Atom object, const Multiname* name)
{
    Toplevel* top = toplevel();
    if (!isNonNullObject(object))
        top->throwReferenceError(1120, name, top->traitsOfAtom(object));
    if (top->lookupBinding(objectOfAtom(object)->traits(), name))
        return kFalseAtom;
    return objectOfAtom(object)->deleteMultinameProperty(name) ? kTrueAtom : kFalseAtom;
}

VMObject* MethodEnv::newobject(const Atom* pairs, int32_t count)
{
    ClassClosure* objectClass = toplevel()->objectClass();
    VMObject* object = VMObject::create(objectClass->instanceVTable(), objectClass->prototype(),
                                        AtomHashtable::sizeFor(count));
    // The pairs are stored from the last to the first, so the first of two equal names wins. They
    // enter the table a batch at a time, as the keys that stores of each name would use.
    constexpr int32_t kBatch = 16;
    Atom batch[2 * kBatch];
    for (int32_t i = count - 1; i >= 0;) {
        int32_t filled = 0;
        for (; filled < kBatch && i >= 0; ++filled, --i) {
            Atom name = pairs[2 * i];
            if (atomKind(name) != kStringTag || atomIsNull(name))
                toplevel()->throwTypeError(1009);
            batch[2 * filled] = object->normalizeKey(name);
            batch[2 * filled + 1] = pairs[2 * i + 1];
        }
        object->tableIfAny()->addPairs(batch, filled, toplevel());
    }
    return object;
}

Atom MethodEnv::nextname(Atom object, int32_t index)
{
    if (index < 1)
        return kNullStringAtom;
    if (atomIsNullOrUndefined(object))
        toplevel()->throwNullOrUndefined(object);
    if (isNonNullObject(object))
        return objectOfAtom(object)->nextName(index);
    if (isNamespace(object))
        return Namespace::nameAt(core(), index);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto ? proto->nextName(index) : kUndefinedAtom;
}

Atom MethodEnv::nextvalue(Atom object, int32_t index)
{
    if (index < 1)
        return kUndefinedAtom;
    if (atomIsNullOrUndefined(object))
        toplevel()->throwNullOrUndefined(object);
    if (isNonNullObject(object))
        return objectOfAtom(object)->nextValue(index);
    if (isNamespace(object))
        return namespaceOf(object)->valueAt(index);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto ? proto->nextValue(index) : kUndefinedAtom;
}

int32_t MethodEnv::hasnext(Atom object, int32_t index)
{
    if (index < 0 || atomIsNullOrUndefined(object))
        return 0;
    if (isNonNullObject(object))
        return objectOfAtom(object)->nextNameIndex(index);
    if (isNamespace(object))
        return Namespace::nextIndex(index);
    VMObject* proto = toplevel()->prototypeOfAtom(object);
    return proto ? proto->nextNameIndex(index) : 0;
}

bool MethodEnv::hasnext2(Atom& object, int32_t& index)
{
    if (index < 0)
        return false;
    if (atomIsNullOrUndefined(object)) {
        index = 0;
        object = kNullObjectAtom;
        return false;
    }
    // The link of the chain the walk goes on to once this one has no more names.
    VMObject* next = nullptr;
    if (isNonNullObject(object)) {
        VMObject* current = objectOfAtom(object);
        index = current->nextNameIndex(index);
        next = current->delegate();
    } else if (isNamespace(object)) {
        index = Namespace::nextIndex(index);
        next = toplevel()->prototypeOfAtom(object);
    } else {
        VMObject* proto = toplevel()->prototypeOfAtom(object);
        index = proto ? proto->nextNameIndex(index) : 0;
        if (proto) {
            object = proto->toAtom();
            next = proto->delegate();
        }
    }
    while (index == 0 && next) {
        object = next->toAtom();
        index = next->nextNameIndex(0);
        next = next->delegate();
    }
    if (index == 0) {
        object = kNullObjectAtom;
        return false;
    }
    return true;
}

Atom MethodEnv::callsuper(const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* top = toplevel();
    VTable* base = vtable()->base();
    intptr_t binding = top->lookupBinding(base->traits(), name);
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kMethod:
        return base->methodAt(id)->invoke(argc, argv);
    case TraitsBindings::kVar:
    case TraitsBindings::kConst:
        return top->callValue(objectOfAtom(argv[0])->getSlotAtom(id), argc, argv);
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet: {
        Atom getterArgs[1] = {argv[0]};
        return top->callValue(base->methodAt(id)->invoke(0, getterArgs), argc, argv);
    }
    case TraitsBindings::kSet:
        top->throwReferenceError(1077, name, base->traits());
    default:
        top->throwReferenceError(1070, name, base->traits());
    }
}

Atom MethodEnv::getsuper(Atom receiver, const Multiname* name)
{
    Toplevel* top = toplevel();
    VTable* base = vtable()->base();
    intptr_t binding = top->lookupBinding(base->traits(), name);
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kMethod:
        return MethodClosure::create(top, base->methodAt(id), receiver)->toAtom();
    case TraitsBindings::kVar:
    case TraitsBindings::kConst:
        return objectOfAtom(receiver)->getSlotAtom(id);
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet: {
        Atom argv[1] = {receiver};
        return base->methodAt(id)->invoke(0, argv);
    }
    case TraitsBindings::kSet:
        top->throwReferenceError(1077, name, base->traits());
    default:
        top->throwReferenceError(1069, name, base->traits());
    }
}

void MethodEnv::setsuper(Atom receiver, const Multiname* name, Atom value)
{
    Toplevel* top = toplevel();
    VTable* base = vtable()->base();
    intptr_t binding = top->lookupBinding(base->traits(), name);
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kVar:
        objectOfAtom(receiver)->coerceAndSetSlot(id, value);
        return;
    case TraitsBindings::kSet:
    case TraitsBindings::kGetSet: {
        Atom argv[2] = {receiver, value};
        base->methodAt(id + 1)->invoke(1, argv);
        return;
    }
    case TraitsBindings::kConst:
    case TraitsBindings::kGet:
        top->throwReferenceError(1074, name, base->traits());
    case TraitsBindings::kMethod:
        top->throwReferenceError(1037, name, base->traits());
    default:
        top->throwReferenceError(1056, name, base->traits());
    }
}

Atom MethodEnv::findInScopeObject(Atom scope, const Multiname* name)
{
    Toplevel* top = toplevel();
    if (top->lookupBinding(top->traitsOfAtom(scope), name))
        return scope;
    for (VMObject* o = isNonNullObject(scope) ? objectOfAtom(scope) : nullptr; o; o = o->delegate()) {
        if (o->hasMultinameProperty(name))
            return scope;
    }
    return kNullObjectAtom;
}

Atom MethodEnv::findproperty(const Atom* localScopes, int32_t localDepth, const Multiname* name, bool strict,
                             int32_t withBase)
{
    Toplevel* top = toplevel();
    for (int32_t i = localDepth - 1; i > withBase && withBase >= 0; --i) {
        Atom found = findInScopeObject(localScopes[i], name);
        if (found > 3)
            return found;
    }
    int32_t plainTop = withBase >= 0 ? withBase : localDepth - 1;
    for (int32_t i = plainTop; i >= 0; --i) {
        if (i == 0 && scope_->size() == 0)
            break;
        if (top->lookupBinding(top->traitsOfAtom(localScopes[i]), name))
            return localScopes[i];
    }
    ScopeTypeList* types = scope_->scopeTypes();
    for (int32_t i = scope_->size() - 1; i >= 1; --i) {
        Atom value = scope_->scopeAt(i);
        if (types->isWithAt(i)) {
            Atom found = findInScopeObject(value, name);
            if (found > 3)
                return found;
        } else if (top->lookupBinding(types->typeAt(i) ? types->typeAt(i) : top->traitsOfAtom(value), name)) {
            return value;
        }
    }
    if (name->isAttribute()) {
        if (strict)
            top->throwError(kClassReferenceError, 1065, core()->formatMultiname(name));
        return kUndefinedAtom;
    }
    Atom global = scope_->size() > 0 ? scope_->scopeAt(0) : (localDepth > 0 ? localScopes[0] : kUndefinedAtom);
    Atom found = findglobalproperty(global, name);
    if (found > 4)
        return found;
    if (strict)
        top->throwError(kClassReferenceError, 1065, core()->formatMultiname(name));
    return global;
}

Atom MethodEnv::findglobalproperty(Atom global, const Multiname* name)
{
    if ((!name->name && !name->isRuntimeName()) || (!name->ns && !name->isRuntimeNamespace()))
        return kUndefinedAtom;
    uintptr_t found = DomainLookup::scriptEnvForBlock(blockEnv(), *name);
    if (found == DomainLookup::kAmbiguous)
        toplevel()->throwError(kClassReferenceError, 1008, core()->formatMultiname(name));
    if (found)
        return reinterpret_cast<ScriptInitEnv*>(found)->ensureRun()->toAtom();
    if (atomIsNullOrUndefined(global))
        return kUndefinedAtom;
    VMObject* start = isNonNullObject(global) ? objectOfAtom(global) : toplevel()->prototypeOfAtom(global);
    for (VMObject* o = start; o; o = o->delegate()) {
        if (o->hasMultinameProperty(name))
            return global;
    }
    return kUndefinedAtom;
}

VMObject* MethodEnv::finddef(const Multiname* name)
{
    uintptr_t found = DomainLookup::scriptEnvForBlock(blockEnv(), *name);
    if (!found)
        toplevel()->throwError(kClassReferenceError, 1065, core()->formatMultiname(name));
    if (found == DomainLookup::kAmbiguous)
        toplevel()->throwError(kClassReferenceError, 1008, core()->formatMultiname(name));
    return reinterpret_cast<ScriptInitEnv*>(found)->ensureRun();
}

} // namespace vm
