#include "vm/abc/PoolObject.h"

#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/abc/VerifyError.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DefinitionLookup.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/Traits.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cmath>
#include <cstring>

namespace vm {

PoolObject* PoolObject::create(VMCore* core, const uint8_t* blockStart, uint32_t blockLength, int32_t apiVersion)
{
    return new (core->collector(), gc::GC::kContainsPointers | gc::GC::kZero)
        PoolObject(core, blockStart, blockLength, apiVersion);
}

PoolObject::PoolObject(VMCore* core, const uint8_t* blockStart, uint32_t blockLength, int32_t apiVersion)
    : ints(core->collector())
    , uints(core->collector())
    , doubles(core->collector())
    , namespaces(core->collector())
    , namespaceSets(core->collector())
    , multinameOffsets(core->collector())
    , metadataOffsets(core->collector())
    , methods(core->collector())
    , classes(core->collector())
    , scripts(core->collector())
    , methodNameRefs(core->collector())
    , core_(core)
    , blockStart_(blockStart)
    , blockLength_(blockLength)
    , apiVersion_(apiVersion)
{
    version_ = blockLength >= 4 ? int32_t(blockStart[0] | (blockStart[1] << 8) | (blockStart[2] << 16) |
                                          (uint32_t(blockStart[3]) << 24))
                                : 0;
    gc::GC* collector = core->collector();
    ownTraits_ = NameTable::create(collector, NameTable::kTraits, 8);
    traitsCache_ = NameTable::create(collector, NameTable::kTraits, 8);
    ownScripts_ = NameTable::create(collector, NameTable::kScripts, 8);
    scriptsCache_ = NameTable::create(collector, NameTable::kScripts, 8);
    core->addLivePool(this);
}

PoolObject::~PoolObject()
{
    domain_ = nullptr;
    stringTable_ = nullptr;
    ownTraits_ = traitsCache_ = ownScripts_ = scriptsCache_ = nullptr;
}

void PoolObject::setDomain(Domain* domain)
{
    gc::GC::writeBarrier(core_->collector(), this, &domain_, domain);
}

// --- strings ---

void PoolObject::createStringTable(uint32_t count, const uint8_t* areaStart)
{
    stringCount_ = count > 1 ? count : 1;
    auto* table = static_cast<uintptr_t*>(core_->collector()->alloc(sizeof(uintptr_t) * stringCount_,
                                                                    gc::GC::kContainsPointers | gc::GC::kZero));
    table[0] = reinterpret_cast<uintptr_t>(core_->emptyString());
    gc::GC::writeBarrier(core_->collector(), this, &stringTable_, table);
    stringAreaStart_ = areaStart;
    stringAreaEnd_ = areaStart;
}

void PoolObject::setStringPosition(uint32_t i, const uint8_t* lengthField)
{
    stringTable_[i] = reinterpret_cast<uintptr_t>(lengthField);
}

void PoolObject::clearStringTable()
{
    stringAreaStart_ = stringAreaEnd_ = nullptr;
    for (uint32_t i = 1; i < stringCount_; ++i)
        stringTable_[i] = 0;
}

void PoolObject::detachStrings()
{
    ownStrings_ = true;
    if (core_->collector()->destroying() || !stringTable_ || !stringAreaStart_)
        return;
    size_t areaSize = size_t(stringAreaEnd_ - stringAreaStart_);
    for (uint32_t i = 1; i < stringCount_; ++i) {
        uintptr_t word = stringTable_[i];
        if (!word || inStringArea(word))
            continue;
        auto* string = reinterpret_cast<String*>(word);
        if (string->length() > 0)
            string->makeOwnIfInRange(stringAreaStart_, areaSize);
    }
}

String* PoolObject::makeString(uint32_t i)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(stringTable_[i]);
    uint32_t length = TraitEntry::readU32(p);
    // ASCII text is read where it lies, uncopied, until the pool dies; other text is decoded.
    String* made = ownStrings_ ? nullptr : core_->internStaticAscii(p, int32_t(length));
    if (!made)
        made = core_->internStringUTF8(p, int32_t(length));
    // Pool strings are permanent: they outlive the pool that made them.
    made->incrementRef();
    gc::GC::writeBarrier(core_->collector(), stringTable_, &stringTable_[i], made);
    return made;
}

// --- names ---

void PoolObject::decodeMultiname(const uint8_t* kindByte, Multiname& out)
{
    const uint8_t* p = kindByte + 1;
    out = Multiname {};
    switch (*kindByte) {
    case 0x07:
    case 0x0D: {
        uint32_t nsIndex = TraitEntry::readU32(p);
        uint32_t nameIndex = TraitEntry::readU32(p);
        out.ns = nsIndex ? namespaceAt(nsIndex) : nullptr;
        out.name = nameIndex ? stringAt(nameIndex) : nullptr;
        out.flags = Multiname::kQualified | (*kindByte == 0x0D ? uint32_t(Multiname::kAttribute) : 0u);
        break;
    }
    case 0x0F:
    case 0x10: {
        uint32_t nameIndex = TraitEntry::readU32(p);
        out.name = nameIndex ? stringAt(nameIndex) : nullptr;
        out.flags = Multiname::kQualified | Multiname::kRuntimeNamespace | (*kindByte == 0x10 ? uint32_t(Multiname::kAttribute) : 0u);
        break;
    }
    case 0x11:
    case 0x12:
        out.flags = Multiname::kQualified | Multiname::kRuntimeNamespace | Multiname::kRuntimeName |
                    (*kindByte == 0x12 ? uint32_t(Multiname::kAttribute) : 0u);
        break;
    case 0x09:
    case 0x0E: {
        uint32_t nameIndex = TraitEntry::readU32(p);
        uint32_t setIndex = TraitEntry::readU32(p);
        out.name = nameIndex ? stringAt(nameIndex) : nullptr;
        out.ns = namespaceSetAt(setIndex);
        out.flags = Multiname::kNamespaceSet | (*kindByte == 0x0E ? uint32_t(Multiname::kAttribute) : 0u);
        break;
    }
    case 0x1B:
    case 0x1C: {
        uint32_t setIndex = TraitEntry::readU32(p);
        out.ns = namespaceSetAt(setIndex);
        out.flags = Multiname::kRuntimeName | Multiname::kNamespaceSet | (*kindByte == 0x1C ? uint32_t(Multiname::kAttribute) : 0u);
        break;
    }
    case 0x1D: {
        uint32_t baseIndex = TraitEntry::readU32(p);
        TraitEntry::readU32(p);
        uint32_t parameter = TraitEntry::readU32(p);
        decodeMultinameAt(baseIndex, out);
        out.flags |= Multiname::kTypeName;
        out.typeParameter = parameter;
        break;
    }
    default:
        break;
    }
}

void PoolObject::decodeAllMultinames()
{
    if (decoded_)
        return;
    uint32_t count = multinameCount();
    if (count > 178956971)
        gc::GCHeap::abortObjectTooLarge();
    auto* table = static_cast<Multiname*>(core_->collector()->alloc(sizeof(Multiname) * (count ? count : 1),
                                                                     gc::GC::kContainsPointers | gc::GC::kZero));
    for (uint32_t i = 1; i < count; ++i)
        decodeMultinameAt(i, table[i]);
    gc::GC::writeBarrier(core_->collector(), this, &decoded_, table);
    core_->collector()->rescanContainer(table);
}

bool PoolObject::decodeCheckedName(uint32_t index, Multiname& out, bool raise)
{
    if (index == 0 || index >= multinameCount()) {
        if (raise)
            throwVerifyError(core_, 1032, core_->internUint(index), core_->internUint(multinameCount()));
        return false;
    }
    decodeMultinameAt(index, out);
    bool unfit = (out.flags & (Multiname::kAttribute | Multiname::kRuntimeNamespace | Multiname::kRuntimeName)) ||
                 !out.name || !out.ns || (!out.isQualified() && !isNative);
    if (unfit && raise)
        throwVerifyError(core_, 1033, core_->internUint(index));
    return !unfit;
}

Traits* PoolObject::resolveTypeName(uint32_t index, bool raise, bool allowVoid)
{
    if (index == 0)
        return nullptr;
    if (index >= multinameCount()) {
        if (raise)
            throwVerifyError(core_, 1032, core_->internUint(index), core_->internUint(multinameCount()));
        return nullptr;
    }
    CoreTypes* types = core_->types;
    Multiname name;
    decodeMultinameAt(index, name);
    uintptr_t found = types->lookup()->findTraitsByMultiname(this, name);
    if (found == DefinitionLookup::kAmbiguous) {
        if (raise) {
            TextWriter writer(core_);
            name.write(writer);
            throwVerifyError(core_, 1008, writer.toString());
        }
        return nullptr;
    }
    auto* traits = reinterpret_cast<Traits*>(found);
    if (name.isTypeName()) {
        Traits* parameter = resolveTypeName(name.typeParameter, false, false);
        traits = vectorTypeFor(traits, parameter);
    }
    if (!traits) {
        if (raise) {
            TextWriter writer(core_);
            name.write(writer);
            throwVerifyError(core_, 1014, writer.toString());
        }
        return nullptr;
    }
    if (!allowVoid && traits == types->builtin(kBuiltinVoid)) {
        if (raise)
            throwVerifyError(core_, 1022);
        return nullptr;
    }
    return traits;
}

Traits* PoolObject::vectorTypeFor(Traits* base, Traits* parameter)
{
    CoreTypes* types = core_->types;
    if (!base || base != types->builtin(kBuiltinVector))
        return nullptr;
    if (!parameter || parameter->builtinType() == kBuiltinAny)
        return types->builtin(kBuiltinVectorObject);
    switch (parameter->builtinType()) {
    case kBuiltinInt:
        return types->builtin(kBuiltinVectorInt);
    case kBuiltinNumber:
        return types->builtin(kBuiltinVectorDouble);
    case kBuiltinUint:
        return types->builtin(kBuiltinVectorUint);
    default:
        break;
    }
    Traits* objectVector = types->builtin(kBuiltinVectorObject);
    if (!objectVector)
        return nullptr;
    TextWriter writer(core_);
    writer.writeCString("Vector.<").writeString(parameter->typeName()).writeChar('>');
    String* name = core_->internString(writer.toString());
    PoolObject* home = parameter->pool();
    if (Traits* found = types->lookup()->findTraits(home, name, base->ns(), true))
        return found;
    Traits* made = Traits::newParameterizedTraits(objectVector, name, base->ns(), objectVector, parameter);
    made->resolve(false);
    if (home->domain())
        types->lookup()->addDomainTraits(home, name, base->ns(), made);
    else
        types->lookup()->addPoolTraits(home, name, base->ns(), made);
    return made;
}

// --- default values ---

bool PoolObject::valueFitsType(uint8_t builtinType, Atom value)
{
    switch (builtinType) {
    case kBuiltinAny:
        return true;
    case kBuiltinBoolean:
        return atomKind(value) == kBooleanTag;
    case kBuiltinInt:
    case kBuiltinUint: {
        double number;
        if (atomIsInteger(value))
            number = double(atomIntegerValue(value));
        else if (atomKind(value) == kDoubleTag && value >= 8)
            number = *static_cast<const double*>(atomPointer(value));
        else
            return false;
        if (number != std::floor(number))
            return false;
        return builtinType == kBuiltinInt ? number >= -2147483648.0 && number <= 2147483647.0
                                          : number >= 0 && number <= 4294967295.0;
    }
    case kBuiltinNamespace:
        return atomKind(value) == kNamespaceTag || atomIsNull(value);
    case kBuiltinNumber:
        return atomIsInteger(value) || atomKind(value) == kDoubleTag;
    case kBuiltinObject:
        return value != kUndefinedAtom;
    case kBuiltinString:
        return atomKind(value) == kStringTag || atomIsNull(value);
    default:
        return atomIsNull(value);
    }
}

Atom PoolObject::slotDefaultValue(uint32_t index, uint32_t kind, bool raise, Traits* slotType)
{
    uint8_t typeId = slotType ? slotType->builtinType() : uint8_t(kBuiltinAny);
    Atom value = kUndefinedAtom;
    bool isDefault = true;
    if (index) {
        auto checkRange = [&](uint32_t count) {
            if (index < count)
                return true;
            if (raise)
                throwVerifyError(core_, 1032, core_->internUint(index), core_->internUint(count));
            return false;
        };
        switch (kind) {
        case 0x01:
            if (!checkRange(stringCount()))
                return kUndefinedAtom;
            value = stringAt(index)->toAtom();
            break;
        case 0x03:
            if (!checkRange(intCount()))
                return kUndefinedAtom;
            value = core_->intToAtom(intAt(index));
            break;
        case 0x04:
            if (!checkRange(uintCount()))
                return kUndefinedAtom;
            value = core_->uintToAtom(uintAt(index));
            break;
        case 0x05:
        case 0x08:
        case 0x16:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A:
            if (!checkRange(namespaceCount()))
                return kUndefinedAtom;
            value = namespaceAt(index)->toAtom();
            break;
        case 0x06:
            if (!checkRange(doubleCount()))
                return kUndefinedAtom;
            value = core_->doubleToAtom(doubleAt(index));
            break;
        case 0x0A:
            value = kFalseAtom;
            break;
        case 0x0B:
            value = kTrueAtom;
            break;
        case 0x0C:
            value = kNullObjectAtom;
            break;
        default:
            isDefault = false;
            break;
        }
    } else {
        switch (typeId) {
        case kBuiltinAny:
            value = kUndefinedAtom;
            break;
        case kBuiltinBoolean:
            value = kFalseAtom;
            break;
        case kBuiltinInt:
        case kBuiltinUint:
            value = integerAtom(0);
            break;
        case kBuiltinNamespace:
            value = kNamespaceTag;
            break;
        case kBuiltinNumber:
            value = core_->nanAtom();
            break;
        case kBuiltinString:
            value = kNullStringAtom;
            break;
        default:
            value = kNullObjectAtom;
            break;
        }
    }
    if (isDefault && valueFitsType(typeId, value))
        return value;
    if (raise) {
        if (slotType)
            throwVerifyError(core_, 1102, slotType->typeName());
        throwVerifyError(core_, 1107);
    }
    return kUndefinedAtom;
}

bool PoolObject::metadataListHasName(const uint8_t* list, String* name)
{
    uint32_t count = TraitEntry::readU32(list);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = TraitEntry::readU32(list);
        if (index >= metadataCount())
            continue;
        const uint8_t* entry = metadataPosition(index);
        uint32_t nameIndex = TraitEntry::readU32(entry);
        if (nameIndex && nameIndex < stringCount() && stringAt(nameIndex) == name)
            return true;
    }
    return false;
}

String* PoolObject::methodNameText(int32_t methodId)
{
    if (!core_->options.keepMethodNames || methodId < 0 || uint32_t(methodId) >= methodNameRefs.length())
        return nullptr;
    int32_t ref = methodNameRefs.get(uint32_t(methodId));
    if (ref > 0)
        return uint32_t(ref) < stringCount() ? stringAt(uint32_t(ref)) : nullptr;
    if (ref == 0)
        return nullptr;
    decodeAllMultinames();
    const Multiname& name = decoded_[uint32_t(-ref)];
    Namespace* ns = name.namespaceAt(0);
    if (ns && ns->kind() == Namespace::kPublic && !ns->isPublic()) {
        TextWriter writer(core_);
        ns->write(writer);
        writer.writeCString("::").writeString(name.name);
        return writer.toString();
    }
    return name.name;
}

Traits* PoolObject::findClassTraitsByName(String* name) const
{
    for (uint32_t i = 0; i < classes.length(); ++i) {
        Traits* traits = classes.get(i);
        if (traits && traits->name() == name)
            return traits;
    }
    return nullptr;
}

} // namespace vm
