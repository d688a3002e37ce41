#include "vm/objects/TypedVectorObject.h"

#include "vm/abc/Multiname.h"
#include "vm/core/AtomList.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/AtomObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/ObjectVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <vector>

namespace vm {

namespace {

constexpr int32_t kIndexOutOfRange = 1125;
constexpr int32_t kFixedLength = 1126;
constexpr int32_t kPropertyNotFound = 1069;

// Appends one element; a full list doubles its room, so that a run of single pushes copies the
// elements a logarithmic number of times.
template <class T>
void appendDoubling(DataList<T>& list, uint32_t length, T value)
{
    if (length == list.capacity()) {
        uint32_t doubled = length < kMinListCapacity ? kMinListCapacity : 2 * length;
        list.setCapacity(doubled < kMaxListLength ? doubled : kMaxListLength);
    }
    list.add(value);
}

uint32_t clampInsertPosition(int32_t index, uint32_t length)
{
    if (index < 0) {
        int64_t p = int64_t(length) + index;
        return p < 0 ? 0 : uint32_t(p);
    }
    return uint32_t(index) < length ? uint32_t(index) : length;
}

} // namespace

TypedVectorObject::TypedVectorObject(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass)
    : VMObject(vtable, delegate)
{
    gc::GC::writeBarrierRCNoContainer(&vectorClass_, vectorClass);
}

TypedVectorObject::~TypedVectorObject()
{
    gc::RCObject::clearSlot(&vectorClass_);
}

bool TypedVectorObject::vectorIndexSwitch()
{
    CompatibilityFlags* flags = core()->currentCompatibility();
    return flags && flags->bit(CompatibilityFlags::kVectorIndexRangeError);
}

void TypedVectorObject::throwIndexError(uint32_t index)
{
    VMCore* vm = core();
    vm->throwErrorOfType(BuiltinErrorClass::RangeError, kIndexOutOfRange, vm->uintToString(index),
                         vm->uintToString(getLength()));
}

void TypedVectorObject::checkWrite(uint32_t index)
{
    uint32_t length = getLength();
    if (index < length || (index == length && !fixed_))
        return;
    throwIndexError(index);
}

void TypedVectorObject::checkNumberIndex(double index)
{
    VMCore* vm = core();
    bool whole = index >= 0 && index < 4294967295.0 && index == std::floor(index);
    if (whole && index < getLength())
        return;
    if (whole || vectorIndexSwitch())
        vm->throwErrorOfType(BuiltinErrorClass::RangeError, kIndexOutOfRange, vm->doubleToString(index),
                             vm->uintToString(getLength()));
    Multiname m;
    toplevel()->publicName(vm->doubleToString(index), m);
    toplevel()->throwReferenceError(kPropertyNotFound, &m, traits());
}

void TypedVectorObject::checkNotFixed()
{
    if (fixed_)
        core()->throwErrorOfType(BuiltinErrorClass::RangeError, kFixedLength);
}

TypedVectorObject::NameKind TypedVectorObject::classifyName(Atom name, uint32_t& index)
{
    if (atomIsInteger(name)) {
        int64_t value = atomIntegerValue(name);
        if (value >= 0 && value <= int64_t(UINT32_MAX)) {
            index = uint32_t(value);
            return NameKind::Index;
        }
        return NameKind::NumericNonIndex;
    }
    if (atomKind(name) != kStringTag || atomIsNull(name))
        return NameKind::Other;
    String* text = static_cast<String*>(atomPointer(name));
    if (text->getArrayIndex(index))
        return NameKind::Index;
    if (text->isEmpty())
        return NameKind::Other;
    uint32_t first = text->charAt(0);
    if (!(first >= '0' && first <= '9') && first != '-')
        return NameKind::Other;
    double d = text->toNumber();
    if (std::isnan(d))
        return NameKind::Other;
    if (d != std::trunc(d) || d < INT32_MIN || d > INT32_MAX || d < 0)
        return NameKind::NumericNonIndex;
    index = uint32_t(d);
    return NameKind::Index;
}

uint64_t TypedVectorObject::bytesUsed()
{
    if (!constructed_) {
        visitPending_ = true;
        return 0;
    }
    return VMObject::bytesUsed() + storageBytes();
}

Atom TypedVectorObject::getAtomProperty(Atom name)
{
    uint32_t index = 0;
    NameKind kind = classifyName(name, index);
    if (kind == NameKind::Index)
        return getUintProperty(index);
    if (kind == NameKind::NumericNonIndex) {
        VMCore* vm = core();
        String* text = vm->atomToString(name);
        if (vectorIndexSwitch())
            vm->throwErrorOfType(BuiltinErrorClass::RangeError, kIndexOutOfRange, text, vm->uintToString(getLength()));
        if (text->isEmpty() || text->charAt(0) != '-') {
            Multiname m;
            toplevel()->publicName(text, m);
            toplevel()->throwReferenceError(kPropertyNotFound, &m, traits());
        }
    }
    return getAtomPropertyFromProtoChain(name, delegate(), traits());
}

void TypedVectorObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index = 0;
    NameKind kind = classifyName(name, index);
    if (kind == NameKind::Index) {
        setUintProperty(index, value);
        return;
    }
    if (kind == NameKind::NumericNonIndex && vectorIndexSwitch()) {
        VMCore* vm = core();
        vm->throwErrorOfType(BuiltinErrorClass::RangeError, kIndexOutOfRange, vm->atomToString(name),
                             vm->uintToString(getLength()));
    }
    throwCantCreateProperty(name);
}

bool TypedVectorObject::hasAtomProperty(Atom name)
{
    uint32_t index = 0;
    NameKind kind = classifyName(name, index);
    if (kind == NameKind::Index)
        return index < getLength();
    if (kind == NameKind::NumericNonIndex) {
        String* text = core()->atomToString(name);
        if (vectorIndexSwitch() || text->isEmpty() || text->charAt(0) != '-')
            return false;
    }
    return VMObject::hasAtomProperty(name);
}

Atom TypedVectorObject::getUintProperty(uint32_t index)
{
    if (index >= getLength())
        throwIndexError(index);
    return elementAt(index);
}

void TypedVectorObject::setUintProperty(uint32_t index, Atom value)
{
    checkWrite(index);
    storeAt(index, value);
}

bool TypedVectorObject::hasUintProperty(uint32_t index)
{
    return index < getLength();
}

int32_t TypedVectorObject::nextNameIndex(int32_t index)
{
    return index >= 0 && uint32_t(index) < getLength() ? index + 1 : 0;
}

Atom TypedVectorObject::nextName(int32_t index)
{
    if (index < 1 || uint32_t(index) > getLength())
        return kNullStringAtom;
    return core()->intToAtom(index - 1);
}

Atom TypedVectorObject::nextValue(int32_t index)
{
    if (index < 1 || uint32_t(index) > getLength())
        return kUndefinedAtom;
    return getUintProperty(uint32_t(index - 1));
}

void TypedVectorObject::setLength(uint32_t length)
{
    checkNotFixed();
    TypedVectorClass::checkLength(core(), length);
    resize(length);
}

Atom TypedVectorObject::newThisType()
{
    return vectorClass_->construct(0, nullptr);
}

uint32_t TypedVectorObject::append(Atom value)
{
    uint32_t length = getLength();
    if (length >= kMaxListLength)
        TypedVectorClass::checkLength(core(), int64_t(length) + 1);
    return storeAt(length, value);
}

uint32_t TypedVectorObject::push(const Atom* values, uint32_t count)
{
    checkNotFixed();
    // One value, the usual case, is converted and appended without a staging copy.
    if (count == 1)
        return append(values[0]);
    uint32_t length = getLength();
    if (uint64_t(length) + count > kMaxListLength)
        TypedVectorClass::checkLength(core(), int64_t(length) + count);
    insertValues(length, values, count);
    return getLength();
}

uint32_t TypedVectorObject::unshift(const Atom* values, uint32_t count)
{
    checkNotFixed();
    TypedVectorClass::checkLength(core(), int64_t(getLength()) + count);
    insertValues(0, values, count);
    return getLength();
}

Atom TypedVectorObject::pop()
{
    checkNotFixed();
    uint32_t length = getLength();
    return length == 0 ? emptyValue() : removeElement(length - 1);
}

Atom TypedVectorObject::shift()
{
    checkNotFixed();
    return getLength() == 0 ? emptyValue() : removeElement(0);
}

void TypedVectorObject::insertAt(int32_t index, Atom value)
{
    checkNotFixed();
    insertValues(clampInsertPosition(index, getLength()), &value, 1);
}

Atom TypedVectorObject::removeAt(int32_t index)
{
    checkNotFixed();
    uint32_t length = getLength();
    uint32_t p = index < 0 ? clampInsertPosition(index, length) : uint32_t(index);
    if (p >= length)
        throwIndexError(p);
    return removeElement(p);
}

void TypedVectorObject::spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source,
                                     uint32_t offset)
{
    VMObject* from = objectOrNull(source);
    if (from && from->vtable() == vtable()) {
        spliceSame(insertPoint, insertCount, deleteCount, static_cast<TypedVectorObject*>(from), offset);
        return;
    }
    spliceSame(insertPoint, 0, deleteCount, this, 0);
    if (!from || insertCount == 0)
        return;
    AtomList values(core()->collector(), insertCount);
    for (uint32_t i = 0; i < insertCount; ++i)
        values.add(from->getUintProperty(offset + i));
    for (uint32_t i = 0; i < insertCount; ++i) {
        Atom value = values.get(i);
        insertValues(insertPoint + i, &value, 1);
    }
}

Atom TypedVectorObject::filter(Atom callback, Atom thisObject)
{
    Atom resultAtom = newThisType();
    TypedVectorObject* result = static_cast<TypedVectorObject*>(atomPointer(resultAtom));
    VMObject* f = objectOrNull(callback);
    if (!f)
        return resultAtom;
    uint32_t length = getLength();
    for (uint32_t i = 0; i < length; ++i) {
        Atom element = getUintProperty(i);
        Atom argv[4] = {thisObject, element, core()->uintToAtom(i), toAtom()};
        if (f->call(3, argv) == kTrueAtom)
            result->setUintProperty(result->getLength(), element);
    }
    return resultAtom;
}

Atom TypedVectorObject::map(Atom callback, Atom thisObject)
{
    Atom resultAtom = newThisType();
    TypedVectorObject* result = static_cast<TypedVectorObject*>(atomPointer(resultAtom));
    uint32_t length = getLength();
    result->setLength(length);
    VMObject* f = objectOrNull(callback);
    if (!f)
        return resultAtom;
    for (uint32_t i = 0; i < length; ++i) {
        Atom argv[4] = {thisObject, getUintProperty(i), core()->uintToAtom(i), toAtom()};
        result->storeAt(i, f->call(3, argv));
    }
    return resultAtom;
}

TypedVectorObject* TypedVectorObject::newEmpty()
{
    return static_cast<TypedVectorObject*>(atomPointer(newThisType()));
}

Atom TypedVectorObject::filterWith(VMObject* callback, Atom thisObject)
{
    return filter(callback ? callback->toAtom() : kNullObjectAtom, thisObject);
}

Atom TypedVectorObject::mapWith(VMObject* callback, Atom thisObject)
{
    return map(callback ? callback->toAtom() : kNullObjectAtom, thisObject);
}

// --- the numeric vectors ---

// The three numeric classes differ only in element type and conversion.
// An integer atom converts inline (FromInteger); any other value through the core (FromAtom).
#define RAVELMOOR_NUMERIC_VECTOR(Name, Type, IndexType, ToAtom, FromInteger, FromAtom, EmptyAtom)                    \
    Name::Name(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass)                                 \
        : TypedVectorObject(vtable, delegate, vectorClass)                                                        \
        , list_(collector())                                                                                      \
    {                                                                                                             \
        finishConstruction();                                                                                     \
    }                                                                                                             \
    Type Name::convert(Atom value) { return atomIsInteger(value) ? FromInteger : FromAtom; }                      \
    Atom Name::elementAt(uint32_t index)                                                                          \
    {                                                                                                             \
        Type value = list_.get(index);                                                                            \
        return ToAtom;                                                                                            \
    }                                                                                                             \
    uint32_t Name::storeAt(uint32_t index, Atom value)                                                            \
    {                                                                                                             \
        Type converted = convert(value);                                                                          \
        uint32_t length = list_.length();                                                                         \
        if (index != length) {                                                                                    \
            list_.set(index, converted);                                                                          \
            return length;                                                                                        \
        }                                                                                                         \
        appendDoubling(list_, length, converted);                                                                 \
        return length + 1;                                                                                        \
    }                                                                                                             \
    uint32_t Name::append(Atom value)                                                                             \
    {                                                                                                             \
        if (atomIsInteger(value)) {                                                                               \
            if (uint32_t length = list_.addWithin(FromInteger))                                                   \
                return length;                                                                                    \
        }                                                                                                         \
        return TypedVectorObject::append(value);                                                                  \
    }                                                                                                             \
    void Name::insertValues(uint32_t index, const Atom* values, uint32_t count)                                   \
    {                                                                                                             \
        std::vector<Type> converted(count);                                                                       \
        for (uint32_t k = 0; k < count; ++k)                                                                      \
            converted[k] = convert(values[k]);                                                                    \
        list_.insert(index, Type(0), count);                                                                      \
        for (uint32_t k = 0; k < count; ++k)                                                                      \
            list_.set(index + k, converted[k]);                                                                   \
    }                                                                                                             \
    Atom Name::removeElement(uint32_t index)                                                                      \
    {                                                                                                             \
        Type value = list_.removeAt(index);                                                                       \
        return ToAtom;                                                                                            \
    }                                                                                                             \
    void Name::resize(uint32_t length)                                                                            \
    {                                                                                                             \
        if (length > list_.capacity())                                                                            \
            list_.setCapacity(length);                                                                            \
        list_.setLength(length);                                                                                  \
    }                                                                                                             \
    void Name::spliceSame(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,                       \
                          TypedVectorObject* source, uint32_t offset)                                             \
    {                                                                                                             \
        list_.splice(insertPoint, insertCount, deleteCount, static_cast<Name*>(source)->list_, offset);             \
    }                                                                                                             \
    Atom Name::emptyValue() { return EmptyAtom; }                                                                 \
    Type Name::get(int32_t index)                                                                                 \
    {                                                                                                             \
        if (uint32_t(index) >= list_.length())                                                                    \
            core()->throwErrorOfType(BuiltinErrorClass::RangeError, kIndexOutOfRange, core()->intToString(index), \
                                     core()->uintToString(list_.length()));                                       \
        return list_.get(uint32_t(index));                                                                        \
    }                                                                                                             \
    Type Name::getByNumber(double index)                                                                          \
    {                                                                                                             \
        checkNumberIndex(index);                                                                                  \
        return list_.get(uint32_t(index));                                                                        \
    }                                                                                                             \
    void Name::setOutside(uint32_t index, Type value)                                                             \
    {                                                                                                             \
        checkWrite(index);                                                                                        \
        uint32_t length = list_.length();                                                                         \
        if (index == length)                                                                                      \
            appendDoubling(list_, length, value);                                                                 \
        else                                                                                                      \
            list_.set(index, value);                                                                              \
    }                                                                                                             \
    uint32_t Name::pushOutside(Type value)                                                                        \
    {                                                                                                             \
        checkNotFixed();                                                                                          \
        uint32_t length = list_.length();                                                                         \
        if (length >= kMaxListLength)                                                                             \
            TypedVectorClass::checkLength(core(), int64_t(length) + 1);                                           \
        appendDoubling(list_, length, value);                                                                     \
        return length + 1;                                                                                        \
    }                                                                                                             \
    Type Name::popValue() { return convert(pop()); }                                                              \
    Type Name::shiftValue() { return convert(shift()); }                                                          \
    void Name::insertValueAt(int32_t index, Type value) { insertAt(index, ToAtom); }                              \
    Type Name::removeValueAt(IndexType index) { return convert(removeAt(int32_t(index))); }

RAVELMOOR_NUMERIC_VECTOR(IntVectorObject, int32_t, int32_t, core()->intToAtom(value),
                         int32_t(uint32_t(atomIntegerValue(value))), core()->atomToInt32(value), core()->intToAtom(0))
RAVELMOOR_NUMERIC_VECTOR(UIntVectorObject, uint32_t, uint32_t, core()->uintToAtom(value),
                         uint32_t(atomIntegerValue(value)), uint32_t(core()->atomToInt32(value)), core()->intToAtom(0))
RAVELMOOR_NUMERIC_VECTOR(DoubleVectorObject, double, int32_t, core()->doubleToAtom(value),
                         double(atomIntegerValue(value)), core()->atomToNumber(value), core()->intToAtom(0))

#undef RAVELMOOR_NUMERIC_VECTOR

// --- the object vector ---

ObjectVectorObject::ObjectVectorObject(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass)
    : TypedVectorObject(vtable, delegate, vectorClass)
    , list_(collector())
{
    finishConstruction();
}

Atom ObjectVectorObject::convert(Atom value)
{
    Traits* type = vectorClass()->elementType();
    if (!type)
        return value == kUndefinedAtom ? kNullObjectAtom : value;
    Toplevel* top = toplevel();
    return top->atomIsType(value, type) ? value : top->coerce(value, type);
}

uint32_t ObjectVectorObject::storeAt(uint32_t index, Atom value)
{
    Atom converted = convert(value);
    uint32_t length = list_.length();
    if (index != length) {
        list_.set(index, converted);
        return length;
    }
    list_.add(converted);
    return length + 1;
}

// Every value is checked before the vector changes, so a failing coercion leaves it as it was.
void ObjectVectorObject::insertValues(uint32_t index, const Atom* values, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        convert(values[k]);
    list_.insert(index, kNullObjectAtom, count);
    for (uint32_t k = 0; k < count; ++k)
        list_.set(index + k, convert(values[k]));
}

void ObjectVectorObject::resize(uint32_t length)
{
    if (length > list_.capacity())
        list_.setCapacity(length);
    list_.setLength(length);
}

void ObjectVectorObject::spliceSame(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                                    TypedVectorObject* source, uint32_t offset)
{
    list_.splice(insertPoint, insertCount, deleteCount, static_cast<ObjectVectorObject*>(source)->list_, offset);
}

} // namespace vm
