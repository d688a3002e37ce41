#include "vm/types/Toplevel.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ClassAliasRegistry.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/types/WrapperTable.h"

#include <cmath>
#include <cstdlib>

namespace vm {

namespace {

VMObject* objectOf(Atom atom)
{
    return static_cast<VMObject*>(atomPointer(atom));
}

bool isObject(Atom atom)
{
    return atomKind(atom) == kObjectTag && !atomIsNull(atom);
}

bool isPublicPlainName(const Multiname* name)
{
    if (name->isAttribute() || name->isRuntimeName() || !name->name || !name->ns)
        return false;
    if (name->hasNamespaceSet())
        return name->namespaceSet()->containsPublic();
    return name->singleNamespace()->isPublic();
}

} // namespace

Toplevel::Toplevel(VMCore* core, BlockEnv* builtinBlockEnv)
    : core_(core), builtinBlockEnv_(builtinBlockEnv), blockEnvs_(core->collector(), 4)
{
}

Toplevel* Toplevel::create(VMCore* core, BlockEnv* builtinBlockEnv)
{
    return new (core->collector(), gc::GC::kContainsPointers | gc::GC::kZero) Toplevel(core, builtinBlockEnv);
}

Toplevel::~Toplevel()
{
    gc::RCObject::clearSlot(&objectClass_);
    gc::RCObject::clearSlot(&classClass_);
    gc::RCObject::clearSlot(&functionClass_);
    gc::RCObject::clearSlot(&intClass_);
    gc::RCObject::clearSlot(&uintClass_);
    for (ClassClosure*& c : classTable_)
        gc::RCObject::clearSlot(&c);
    delete classAliases_;
    classAliases_ = nullptr;
}

ClassAliasRegistry* Toplevel::classAliases()
{
    if (!classAliases_)
        classAliases_ = new ClassAliasRegistry(this);
    return classAliases_;
}

void Toplevel::registerClassAlias(String* aliasName, VMObject* classObject)
{
    classAliases()->registerClassAlias(aliasName, classObject ? classObject->asClassClosure() : nullptr);
}

VMObject* Toplevel::getClassByAlias(String* aliasName)
{
    return classAliases()->getClassByAlias(aliasName);
}

String* Toplevel::aliasOfClass(Traits* instanceTraits)
{
    return classAliases()->aliasOfClass(instanceTraits);
}

ClassClosure* Toplevel::classForAlias(String* alias)
{
    return classAliases()->classForAlias(alias);
}

ClassClosure* Toplevel::findClassByAlias(String* alias)
{
    return classAliases()->findClassByAlias(alias);
}

// --- byte streams ---

String* Toplevel::readMultiByte(int32_t, uint32_t, DataInput&)
{
    return core_->internConstantString("");
}

Atom Toplevel::readObject(uint32_t encoding, DataInput& input)
{
    if (encoding < DataIOBase::kAmf3)
        throwArgumentError(1508, core_->newConstantString("objectEncoding"));
    Amf3Reader reader(this, input, classAliases());
    return reader.readValue();
}

void Toplevel::writeObject(uint32_t encoding, DataOutput& output, Atom value)
{
    if (encoding < DataIOBase::kAmf3)
        throwArgumentError(1508, core_->newConstantString("objectEncoding"));
    Amf3Writer writer(this, output, classAliases());
    writer.writeValue(value);
}

Atom Toplevel::registerWrapper(const void* native, VMObject* object)
{
    if (!wrappers_)
        gc::GC::writeBarrier(collector(), this, &wrappers_, WrapperTable::create(this));
    return wrappers_->registerWrapper(native, object);
}

VMObject* Toplevel::findWrapper(const void* native)
{
    return wrappers_ ? wrappers_->findWrapper(native) : nullptr;
}

DomainEnv* Toplevel::currentDomainEnv()
{
    return builtinBlockEnv_ ? builtinBlockEnv_->domainEnv() : nullptr;
}

void Toplevel::setMainScriptEnv(ScriptInitEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &mainScriptEnv_, env);
}

void Toplevel::storeClass(ClassClosure** field, ClassClosure* value)
{
    gc::GC::writeBarrierRC(collector(), this, field, value);
}

void Toplevel::setObjectClass(ClassClosure* c) { storeClass(&objectClass_, c); }
void Toplevel::setClassClass(ClassClosure* c) { storeClass(&classClass_, c); }
void Toplevel::setFunctionClass(ClassClosure* c) { storeClass(&functionClass_, c); }
void Toplevel::setIntClass(ClassClosure* c) { storeClass(&intClass_, c); }
void Toplevel::setUintClass(ClassClosure* c) { storeClass(&uintClass_, c); }

ClassClosure* Toplevel::classIfCreated(int32_t classId) const
{
    return classId >= 0 && classId < kBuiltinClassTableSize ? classTable_[classId] : nullptr;
}

ClassClosure* Toplevel::getClass(int32_t classId)
{
    if (ClassClosure* c = classIfCreated(classId))
        return c;
    if (mainScriptEnv_ && !mainScriptEnv_->hasRun())
        mainScriptEnv_->ensureRun();
    if (ClassClosure* c = classIfCreated(classId))
        return c;
    // Another script of the builtin block defines the class: it runs on this first use.
    PoolObject* pool = builtinBlockEnv_ ? builtinBlockEnv_->pool() : nullptr;
    if (!pool || classId < 0 || uint32_t(classId) >= pool->classCount())
        return nullptr;
    Traits* instance = pool->classAt(uint32_t(classId))->instanceTraits();
    Multiname name;
    name.name = instance->name();
    name.ns = instance->ns();
    name.flags = Multiname::kQualified;
    uintptr_t found = DomainLookup::scriptEnvForBlock(builtinBlockEnv_, name);
    if (found && found != DomainLookup::kAmbiguous)
        reinterpret_cast<ScriptInitEnv*>(found)->ensureRun();
    return classIfCreated(classId);
}

void Toplevel::recordBuiltinClass(int32_t classId, ClassClosure* c)
{
    if (classId < 0 || classId >= kBuiltinClassTableSize)
        return;
    storeClass(&classTable_[classId], c);
    int32_t errorIds[] = {17, 20, 21, 24, 25, 26, 28, 29, 30, 31, 32};
    for (int32_t id : errorIds) {
        if (id == classId)
            core_->setErrorClass(BuiltinErrorClass(id), c);
    }
}

VMObject* Toplevel::objectPrototype() const
{
    return objectClass_ ? objectClass_->prototype() : nullptr;
}

void Toplevel::addBlockEnv(BlockEnv* blockEnv)
{
    if (blockEnvs_.indexOf(blockEnv) < 0)
        blockEnvs_.add(blockEnv);
}

BlockEnv* Toplevel::blockEnvFor(const DomainEnv* domainEnv, const void* pool) const
{
    for (int32_t level = 0; domainEnv && level < domainEnv->levelCount(); ++level) {
        DomainEnv* candidate = domainEnv->level(level);
        for (uint32_t i = 0; i < blockEnvs_.length(); ++i) {
            BlockEnv* env = blockEnvs_.get(i);
            if (env->pool() == pool && env->domainEnv() == candidate)
                return env;
        }
    }
    return nullptr;
}

// --- errors ---

void Toplevel::throwError(int32_t classId, int32_t errorId, String* a1, String* a2, String* a3)
{
    ClassClosure* c = classIfCreated(classId);
    if (!c)
        core_->throwAtom(core_->formatErrorMessage(errorId, a1, a2, a3)->toAtom());
    core_->throwErrorOfClass(c, errorId, a1, a2, a3);
}

void Toplevel::throwTypeError(int32_t errorId, String* a1, String* a2)
{
    throwError(kClassTypeError, errorId, a1, a2);
}

void Toplevel::throwTypeErrorWithName(int32_t errorId, const Multiname* name)
{
    throwError(kClassTypeError, errorId, core_->formatMultiname(name));
}

void Toplevel::throwReferenceError(int32_t errorId, const Multiname* name, const Traits* traits)
{
    throwError(kClassReferenceError, errorId, core_->formatMultiname(name), core_->formatTypeName(traits));
}

void Toplevel::throwArgumentError(int32_t errorId, String* a1, String* a2, String* a3)
{
    throwError(kClassArgumentError, errorId, a1, a2, a3);
}

void Toplevel::throwVerifyError(int32_t errorId, String* a1, String* a2)
{
    if (core_->options.verifyOnly) {
        core_->console.writeCString("VERIFY FAILED: ").writeString(core_->formatErrorMessage(errorId, a1, a2));
        core_->console.writeCString("\n");
        std::exit(1);
    }
    throwError(kClassVerifyError, errorId, a1, a2);
}

void Toplevel::throwRangeError(int32_t errorId, String* a1)
{
    throwError(kClassRangeError, errorId, a1);
}

void Toplevel::throwNullOrUndefined(Atom atom)
{
    throwTypeError(atom == kUndefinedAtom ? 1010 : 1009);
}

// --- types of values ---

Traits* Toplevel::traitsOfAtom(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        throwNullOrUndefined(atom);
    CoreTypes* types = core_->types;
    switch (atomKind(atom)) {
    case kObjectTag:
        return objectOf(atom)->traits();
    case kStringTag:
        return types->builtin(kBuiltinString);
    case kNamespaceTag:
        return types->builtin(kBuiltinNamespace);
    case kBooleanTag:
        return types->builtin(kBuiltinBoolean);
    default:
        return types->builtin(kBuiltinNumber);
    }
}

VMObject* Toplevel::prototypeOfAtom(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        throwNullOrUndefined(atom);
    int32_t classId;
    switch (atomKind(atom)) {
    case kObjectTag:
        return objectOf(atom)->delegate();
    case kStringTag:
        classId = kClassString;
        break;
    case kBooleanTag:
        classId = kClassBoolean;
        break;
    case kIntegerTag:
    case kDoubleTag:
        classId = kClassNumber;
        break;
    default:
        classId = kClassNamespace;
        break;
    }
    ClassClosure* c = getClass(classId);
    return c ? c->prototype() : nullptr;
}

VTable* Toplevel::vtableOfAtom(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        throwNullOrUndefined(atom);
    int32_t classId;
    switch (atomKind(atom)) {
    case kObjectTag:
        return objectOf(atom)->vtable();
    case kStringTag:
        classId = kClassString;
        break;
    case kNamespaceTag:
        classId = kClassNamespace;
        break;
    case kBooleanTag:
        classId = kClassBoolean;
        break;
    default:
        classId = kClassNumber;
        break;
    }
    ClassClosure* c = getClass(classId);
    return c ? c->instanceVTable() : nullptr;
}

Traits* Toplevel::classInstanceTraits(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        throwNullOrUndefined(atom);
    ClassClosure* c = isObject(atom) ? objectOf(atom)->asClassClosure() : nullptr;
    if (!c)
        throwTypeError(1041);
    return c->instanceTraits();
}

bool Toplevel::atomIsType(Atom atom, Traits* type)
{
    return core_->atomIsType(atom, type);
}

Atom Toplevel::coerce(Atom atom, Traits* type)
{
    if (!type)
        return atom;
    switch (type->builtinType()) {
    case kBuiltinBoolean:
        return core_->atomToBoolean(atom) ? kTrueAtom : kFalseAtom;
    case kBuiltinInt:
        return core_->intToAtom(core_->atomToInt32(atom));
    case kBuiltinUint:
        return core_->uintToAtom(uint32_t(core_->atomToInt32(atom)));
    case kBuiltinNumber:
        return core_->toNumberAtom(atom);
    case kBuiltinObject:
        return atom == kUndefinedAtom ? kNullObjectAtom : atom;
    case kBuiltinString:
        return atomIsNullOrUndefined(atom) ? kNullStringAtom : core_->atomToString(atom)->toAtom();
    case kBuiltinVoid:
        if (atomIsNullOrUndefined(atom))
            return kUndefinedAtom;
        break;
    default:
        if (atomIsNullOrUndefined(atom))
            return kNullObjectAtom;
        if (atomIsType(atom, type))
            return atom;
        break;
    }
    throwTypeError(1034, core_->formatAtom(atom), core_->formatTypeName(type));
}

// --- property access ---

intptr_t Toplevel::lookupBinding(Traits* traits, const Multiname* name)
{
    if (!traits || name->isAttribute() || name->isRuntimeNamespace() || name->isRuntimeName() || !name->name ||
        !name->ns)
        return 0;
    TraitsBindings* bindings = traits->getBindings();
    if (!bindings)
        return 0;
    if (!name->hasNamespaceSet())
        return bindings->findBinding(name->name, name->singleNamespace());
    intptr_t binding = bindings->findBindingInSet(name->name, name->namespaceSet());
    if (binding == TraitsBindings::kAmbiguous)
        throwTypeError(1008, core_->formatMultiname(name));
    return binding;
}

intptr_t Toplevel::findBindingAndDeclarer(Traits* traits, const Multiname* name, Traits*& declarer)
{
    declarer = nullptr;
    TraitsBindings* bindings = traits ? traits->getBindings() : nullptr;
    if (!bindings)
        return 0;
    intptr_t binding = bindings->findBindingAndDeclarer(*name, declarer);
    if (binding == TraitsBindings::kAmbiguous)
        throwTypeError(1008, core_->formatMultiname(name));
    return binding;
}

Atom Toplevel::getProperty(Atom object, const Multiname* name, VTable* vtable)
{
    intptr_t binding = lookupBinding(vtable->traits(), name);
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kNone:
        if (isObject(object))
            return objectOf(object)->getMultinameProperty(name);
        if (isPublicPlainName(name)) {
            VMObject* proto = prototypeOfAtom(object);
            if (proto)
                return proto->getAtomPropertyFromProtoChain(name->name->toAtom(), proto, vtable->traits());
        }
        throwReferenceError(1069, name, traitsOfAtom(object));
    case TraitsBindings::kMethod:
        return MethodClosure::create(this, vtable->methodAt(id), object)->toAtom();
    case TraitsBindings::kVar:
    case TraitsBindings::kConst:
        return objectOf(object)->getSlotAtom(id);
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet: {
        Atom argv[1] = {object};
        return vtable->methodAt(id)->invoke(0, argv);
    }
    case TraitsBindings::kSet:
        throwReferenceError(1077, name, vtable->traits());
    default:
        return kUndefinedAtom;
    }
}

void Toplevel::setProperty(Atom object, const Multiname* name, Atom value, VTable* vtable)
{
    setPropertyWithBinding(object, name, value, vtable, lookupBinding(vtable->traits(), name));
}

void Toplevel::setPropertyWithBinding(Atom object, const Multiname* name, Atom value, VTable* vtable,
                                      intptr_t binding)
{
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kNone:
        if (isObject(object)) {
            objectOf(object)->setMultinameProperty(name, value);
            return;
        }
        throwReferenceError(1056, name, vtable->traits());
    case TraitsBindings::kMethod:
        throwReferenceError(1037, name, vtable->traits());
    case TraitsBindings::kVar:
        objectOf(object)->coerceAndSetSlot(id, value);
        return;
    case TraitsBindings::kConst:
    case TraitsBindings::kGet:
        throwReferenceError(1074, name, vtable->traits());
    case TraitsBindings::kSet:
    case TraitsBindings::kGetSet: {
        Atom argv[2] = {object, value};
        vtable->methodAt(id + 1)->invoke(1, argv);
        return;
    }
    default:
        return;
    }
}

void Toplevel::publicName(String* name, Multiname& out)
{
    out = Multiname();
    out.name = core_->internString(name);
    out.ns = core_->currentPublicNamespace();
    out.flags = Multiname::kQualified;
}

Atom Toplevel::getPublicProperty(Atom object, String* name)
{
    Multiname m;
    publicName(name, m);
    VTable* vtable = vtableOfAtom(object);
    return vtable->toplevel()->getProperty(object, &m, vtable);
}

void Toplevel::setPublicProperty(Atom object, String* name, Atom value)
{
    Multiname m;
    publicName(name, m);
    VTable* vtable = vtableOfAtom(object);
    vtable->toplevel()->setProperty(object, &m, value, vtable);
}

bool Toplevel::hasProperty(Atom object, const Multiname* name, VTable* vtable)
{
    intptr_t binding = lookupBinding(vtable->traits(), name);
    TraitsBindings::BindingKind kind = TraitsBindings::kindOf(binding);
    if (kind != TraitsBindings::kNone)
        return kind != 4;
    if (!isPublicPlainName(name))
        return false;
    VMObject* start = isObject(object) ? objectOf(object) : prototypeOfAtom(object);
    for (VMObject* o = start; o; o = o->delegate()) {
        if (o->hasMultinameProperty(name))
            return true;
    }
    return false;
}

Atom Toplevel::in(Atom name, Atom object)
{
    Traits* traits = traitsOfAtom(object);
    // A dictionary asked for an object is asked for that very object, not for its text.
    auto keepsKey = [&](VMObject* o) { return isObject(name) && o->traits() && o->traits()->keepsObjectKeys(); };
    String* key = nullptr;
    if (!isObject(object) || !keepsKey(objectOf(object))) {
        if (atomKind(name) == kIntegerTag && atomIntegerValue(name) >= 0 && isObject(object) &&
            objectOf(object)->hasUintProperty(uint32_t(atomIntegerValue(name))))
            return kTrueAtom;
        key = core_->internAtom(name);
        // Members are public in the namespace of the running code's API version.
        TraitsBindings* bindings = traits ? traits->getBindings() : nullptr;
        if (bindings && bindings->findBinding(key, core_->currentPublicNamespace()))
            return kTrueAtom;
    }
    VMObject* start = isObject(object) ? objectOf(object) : prototypeOfAtom(object);
    for (VMObject* o = start; o; o = o->delegate()) {
        if (!keepsKey(o) && !key)
            key = core_->internAtom(name);
        if (o->hasAtomProperty(keepsKey(o) ? name : key->toAtom()))
            return kTrueAtom;
    }
    return kFalseAtom;
}

Atom Toplevel::instanceOf(Atom value, Atom type)
{
    ClassClosure* c = isObject(type) ? objectOf(type)->asClassClosure() : nullptr;
    if (!c)
        throwTypeError(1040);
    if (atomIsNull(value))
        return kFalseAtom;
    VMObject* prototype = c->prototype();
    for (VMObject* o = prototypeOfAtom(value); o; o = o->delegate()) {
        if (o == prototype)
            return kTrueAtom;
    }
    return kFalseAtom;
}

Atom Toplevel::callValue(Atom function, int32_t argc, Atom* argv)
{
    if (!isObject(function))
        throwTypeError(1006, core_->internConstantString("value"));
    return objectOf(function)->call(argc, argv);
}

Atom Toplevel::callBoundProperty(Atom receiver, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable,
                                 intptr_t binding)
{
    uint32_t id = TraitsBindings::idOf(binding);
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kMethod:
        argv[0] = receiver;
        return vtable->methodAt(id)->invoke(argc, argv);
    case TraitsBindings::kVar:
    case TraitsBindings::kConst: {
        VMObject* function = objectOf(receiver)->getSlotObject(id);
        if (!function)
            throwTypeError(1006, core_->internConstantString("value"));
        return function->call(argc, argv);
    }
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet: {
        Atom getterArgs[1] = {receiver};
        return callValue(vtable->methodAt(id)->invoke(0, getterArgs), argc, argv);
    }
    case TraitsBindings::kSet:
        throwReferenceError(1077, name, vtable->traits());
    default:
        break;
    }
    if (isObject(receiver))
        return objectOf(receiver)->callProperty(name, argc, argv);
    VMObject* proto = prototypeOfAtom(receiver);
    Atom function = proto ? proto->getMultinameProperty(name) : kUndefinedAtom;
    return callValue(function, argc, argv);
}

Atom Toplevel::constructProperty(const Multiname* name, int32_t argc, Atom* argv, VTable* vtable)
{
    Atom receiver = argv[0];
    intptr_t binding = lookupBinding(vtable->traits(), name);
    uint32_t id = TraitsBindings::idOf(binding);
    Atom value;
    switch (TraitsBindings::kindOf(binding)) {
    case TraitsBindings::kMethod:
        throwTypeError(1064, core_->formatMultiname(name));
    case TraitsBindings::kVar:
    case TraitsBindings::kConst: {
        VMObject* o = objectOf(receiver)->getSlotObject(id);
        if (!o)
            throwTypeError(1007);
        return o->construct(argc, argv);
    }
    case TraitsBindings::kGet:
    case TraitsBindings::kGetSet: {
        Atom getterArgs[1] = {receiver};
        value = vtable->methodAt(id)->invoke(0, getterArgs);
        break;
    }
    case TraitsBindings::kSet:
        throwReferenceError(1077, name, vtable->traits());
    default: {
        VMObject* start = isObject(receiver) ? objectOf(receiver) : prototypeOfAtom(receiver);
        argv[0] = start ? start->toAtom() : kNullObjectAtom;
        value = start ? start->getMultinameProperty(name) : kUndefinedAtom;
        break;
    }
    }
    if (!isObject(value))
        throwTypeError(1007);
    return objectOf(value)->construct(argc, argv);
}

String* Toplevel::typeNameOfAtom(Atom atom)
{
    if (atomIsNull(atom))
        return core_->constant(CoreString::Null);
    if (atom == kUndefinedAtom)
        return core_->constant(CoreString::Void);
    return core_->formatTypeName(traitsOfAtom(atom));
}

} // namespace vm
