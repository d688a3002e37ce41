#include "vm/objects/ArrayObject.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/NativeThunk.h"
#include "vm/objects/ArrayClass.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/GCHeap.h"

#include <cmath>
#include <vector>

namespace vm {

namespace {

constexpr uint32_t kIntKeyLimit = 1u << 28;
constexpr uint32_t kNotIndex = 0xFFFFFFFFu;

// The density rule: a run longer than 32 entries must stay within the bound.
bool tooSparse(int64_t span, int64_t bound)
{
    return span < 0 || span > INT32_MAX || (span > 32 && span > bound);
}

} // namespace

ArrayObject::ArrayObject(VTable* vtable, VMObject* delegate, uint32_t capacity)
    : VMObject(vtable, delegate)
    , dense_(collector(), capacity)
{
    denseStart_ = traits() && !traits()->isDynamic() ? kSealed : 0;
    finishConstruction();
}

ArrayObject::ArrayObject(VTable* vtable, VMObject* delegate, const Atom* values, uint32_t count)
    : VMObject(vtable, delegate)
    , dense_(collector(), count, values)
{
    takeValues(vtable, count);
}

ArrayObject::ArrayObject(VTable* vtable, VMObject* delegate, const Atom* values, uint32_t count, void* area)
    : VMObject(vtable, delegate)
    , dense_(this, area, count, values)
{
    takeValues(vtable, count);
}

void ArrayObject::takeValues(VTable* vtable, uint32_t count)
{
    // From the vtable at hand: the out-of-line traits() would also test for a missing one.
    Traits* instanceTraits = vtable->traits();
    if (instanceTraits && !instanceTraits->isDynamic()) {
        denseStart_ = kSealed;
        dense_.clear();
    } else {
        used_ = count;
        length_ = count;
    }
    finishConstruction();
}

ArrayObject::ArrayObject(VTable* vtable, VMObject* delegate, SealedTag)
    : VMObject(vtable, delegate)
    , dense_(collector())
{
    finishConstruction();
}

ArrayObject::~ArrayObject() = default;

void ArrayObject::finishConstruction()
{
    constructed_ = true;
    visitPending_ = false;
}

ArrayObject* ArrayObject::fromAtom(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    return static_cast<VMObject*>(atomPointer(atom))->asArray();
}

bool ArrayObject::isIndexName(Atom name, uint32_t& index)
{
    if (atomIsInteger(name)) {
        int64_t value = atomIntegerValue(name);
        if (value < 0 || value > int64_t(kNotIndex))
            return false;
        index = uint32_t(value);
        return true;
    }
    if (atomKind(name) == kStringTag && !atomIsNull(name))
        return static_cast<String*>(atomPointer(name))->getArrayIndex(index);
    return false;
}

Atom ArrayObject::indexKey(uint32_t index)
{
    if (index < kIntKeyLimit)
        return integerAtom(index);
    return normalizeKey(core()->internUint(index)->toAtom());
}

bool ArrayObject::isExactArray()
{
    if (exactArray_ < 0)
        exactArray_ = traits() && traits() == core()->types->builtin(kBuiltinArray) ? 1 : 0;
    return exactArray_ == 1;
}

ArrayObject* ArrayObject::newArray(uint32_t capacity)
{
    ArrayClass* arrayClass = static_cast<ArrayClass*>(toplevel()->getClass(kClassArray));
    return arrayClass->newArray(capacity);
}

// --- storage ---

void ArrayObject::recountUsed()
{
    uint32_t count = 0;
    for (uint32_t i = 0, n = dense_.length(); i < n; ++i)
        count += dense_.get(i) != 0;
    used_ = count;
}

void ArrayObject::emptyDense()
{
    dense_.clear();
    denseStart_ = 0;
    used_ = 0;
}

void ArrayObject::setTableElement(uint32_t index, Atom value)
{
    getDynamicTable()->add(indexKey(index), value, toplevel());
}

void ArrayObject::convertToHashed()
{
    uint32_t start = uint32_t(denseStart_);
    uint32_t count = dense_.length();
    denseStart_ = kHashed;
    for (uint32_t k = 0; k < count; ++k) {
        Atom value = dense_.get(k);
        if (value != 0)
            setTableElement(start + k, value);
    }
    dense_.clear();
    used_ = 0;
}

void ArrayObject::setElement(uint32_t i, Atom value)
{
    uint32_t count = dense_.length();
    uint32_t rel = i - uint32_t(denseStart_);
    if (denseStart_ >= 0 && rel < count) {
        if (used_ < count && dense_.get(rel) == 0)
            ++used_;
        dense_.set(rel, value);
        return;
    }
    if (denseStart_ < 0 || int32_t(i) < 0) {
        if (isSealed())
            throwCantCreateProperty(core()->internUint(i)->toAtom());
        if (i != kNotIndex && i >= length_)
            length_ = i + 1;
        if (isDense())
            convertToHashed();
        setTableElement(i, value);
        return;
    }
    if (i >= length_)
        length_ = i + 1;
    uint32_t start = uint32_t(denseStart_);
    if (count == 0) {
        denseStart_ = int32_t(i);
        ++used_;
        dense_.add(value);
        return;
    }
    if (rel == count) {
        ++used_;
        dense_.add(value);
        return;
    }
    if (i < start) {
        int64_t span = int64_t(start) - i + count;
        if (span >= 33 && tooSparse(span, 4 * int64_t(used_) + 8)) {
            convertToHashed();
            setTableElement(i, value);
            return;
        }
        if (dense_.capacity() < span)
            dense_.setCapacity(uint32_t(span));
        uint32_t room = dense_.capacity() - count;
        uint32_t shift = start < room ? start : room;
        dense_.insert(0, Atom(0), shift);
        denseStart_ = int32_t(start - shift);
        ++used_;
        dense_.set(i - uint32_t(denseStart_), value);
        return;
    }
    int64_t span = int64_t(rel) + 1;
    if (span >= 33 && tooSparse(span, 4 * int64_t(used_) + 8)) {
        convertToHashed();
        setTableElement(i, value);
        return;
    }
    ++used_;
    dense_.insert(count, Atom(0), rel - count);
    dense_.add(value);
}

void ArrayObject::deleteDenseElement(uint32_t i)
{
    uint32_t rel = i - uint32_t(denseStart_);
    if (dense_.get(rel) != 0) {
        dense_.set(rel, 0);
        --used_;
    }
    if (used_ == 0) {
        emptyDense();
        return;
    }
    uint32_t count = dense_.length();
    if (count > 32 && tooSparse(count, 4 * int64_t(used_) + 4))
        convertToHashed();
}

void ArrayObject::setLength(uint32_t n)
{
    if (isSealed())
        return;
    uint32_t old = length_;
    length_ = n;
    if (isDense()) {
        if (dense_.isEmpty() && old == 0)
            return;
        uint32_t start = uint32_t(denseStart_);
        if (n < old) {
            if (start < n) {
                if (n - start < dense_.length()) {
                    dense_.setLength(n - start);
                    recountUsed();
                    if (used_ == 0)
                        emptyDense();
                }
            } else {
                emptyDense();
            }
        } else if (n > old) {
            int64_t rel = int64_t(n) - int64_t(start);
            if (rel > 32 && tooSparse(rel, 4 * int64_t(used_) + 4)) {
                convertToHashed();
                return;
            }
            if (rel > dense_.length())
                dense_.insert(dense_.length(), Atom(0), uint32_t(rel) - dense_.length());
        }
        return;
    }
    AtomHashtable* table = tableIfAny();
    if (!table || table->capacity() == 0)
        return;
    std::vector<Atom> doomed;
    for (int32_t i = table->nextIndex(0); i > 0; i = table->nextIndex(i)) {
        Atom key = table->keyAt(i);
        uint32_t index = 0;
        if (isIndexName(key, index) && index >= n)
            doomed.push_back(key);
    }
    for (Atom key : doomed)
        table->remove(key);
}

// --- the object protocol ---

uint64_t ArrayObject::bytesUsed()
{
    if (!constructed_) {
        visitPending_ = true;
        return 0;
    }
    return VMObject::bytesUsed() + uint64_t(dense_.capacity()) * sizeof(Atom);
}

bool ArrayObject::lookupDynamicValue(Atom key, Atom& value)
{
    uint32_t index = 0;
    if (isIndexName(key, index)) {
        if (inDenseRange(index)) {
            Atom entry = dense_.get(index - uint32_t(denseStart_));
            if (entry != 0) {
                value = entry;
                return true;
            }
        }
        return VMObject::lookupDynamicValue(key, value);
    }
    if (!isSealed() && atomKind(key) == kStringTag && !atomIsNull(key) &&
        static_cast<String*>(atomPointer(key))->equals(core()->constant(CoreString::Length))) {
        value = core()->uintToAtom(length_);
        return true;
    }
    return VMObject::lookupDynamicValue(key, value);
}

Atom ArrayObject::getAtomProperty(Atom name)
{
    uint32_t index = 0;
    if (isIndexName(name, index) && inDenseRange(index)) {
        Atom entry = dense_.get(index - uint32_t(denseStart_));
        if (entry != 0)
            return entry;
    }
    return VMObject::getAtomProperty(name);
}

void ArrayObject::setAtomProperty(Atom name, Atom value)
{
    if (!isSealed()) {
        uint32_t index = 0;
        if (isIndexName(name, index)) {
            setElement(index, value);
            return;
        }
        if (atomKind(name) == kStringTag && !atomIsNull(name) &&
            static_cast<String*>(atomPointer(name))->equals(core()->constant(CoreString::Length))) {
            setLength(uint32_t(core()->atomToInt32(value)));
            return;
        }
    }
    VMObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name)
{
    uint32_t index = 0;
    if (isIndexName(name, index) && inDenseRange(index)) {
        deleteDenseElement(index);
        return true;
    }
    return VMObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name)
{
    uint32_t index = 0;
    if (isIndexName(name, index) && inDenseRange(index))
        return dense_.get(index - uint32_t(denseStart_)) != 0;
    return VMObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name)
{
    uint32_t index = 0;
    if (isIndexName(name, index))
        return hasUintProperty(index);
    return VMObject::getAtomPropertyIsEnumerable(name);
}

Atom ArrayObject::getUintProperty(uint32_t index)
{
    if (inDenseRange(index)) {
        Atom entry = dense_.get(index - uint32_t(denseStart_));
        if (entry != 0)
            return entry;
    }
    // Not an index: the name goes through this class's own lookup, which the default passes by.
    if (index == kNotIndex)
        return getAtomProperty(core()->internUint(index)->toAtom());
    return VMObject::getUintProperty(index);
}

void ArrayObject::setUintProperty(uint32_t index, Atom value)
{
    setElement(index, value);
}

bool ArrayObject::delUintProperty(uint32_t index)
{
    if (inDenseRange(index)) {
        deleteDenseElement(index);
        return true;
    }
    return VMObject::delUintProperty(index);
}

bool ArrayObject::hasUintProperty(uint32_t index)
{
    if (inDenseRange(index))
        return dense_.get(index - uint32_t(denseStart_)) != 0;
    return VMObject::hasUintProperty(index);
}

int32_t ArrayObject::nextNameIndex(int32_t index)
{
    uint32_t count = isDense() ? dense_.length() : 0;
    if (index < 0)
        index = 0;
    for (uint32_t k = uint32_t(index); k < count; ++k) {
        if (dense_.get(k) != 0)
            return int32_t(k + 1);
    }
    int32_t tableIndex = uint32_t(index) > count ? index - int32_t(count) : 0;
    int32_t next = VMObject::nextNameIndex(tableIndex);
    return next == 0 ? 0 : next + int32_t(count);
}

Atom ArrayObject::nextName(int32_t index)
{
    uint32_t count = isDense() ? dense_.length() : 0;
    if (index > 0 && uint32_t(index) <= count)
        return core()->uintToAtom(uint32_t(denseStart_) + uint32_t(index) - 1);
    return VMObject::nextName(index - int32_t(count));
}

Atom ArrayObject::nextValue(int32_t index)
{
    uint32_t count = isDense() ? dense_.length() : 0;
    if (index > 0 && uint32_t(index) <= count)
        return dense_.get(uint32_t(index) - 1);
    return VMObject::nextValue(index - int32_t(count));
}

uint32_t ArrayObject::getLengthProperty()
{
    if (isExactArray())
        return length_;
    return VMObject::getLengthProperty();
}

void ArrayObject::setLengthProperty(uint32_t length)
{
    if (isExactArray()) {
        setLength(length);
        return;
    }
    VMObject::setLengthProperty(length);
}

void ArrayObject::writeDebugText(TextWriter& writer)
{
    writer.writeCString("[]@");
    writer.writeHex(toAtom());
}

// --- instance natives ---

uint32_t ArrayObject::push(const Atom* values, uint32_t count)
{
    if (count == 1 && appendInRoom(values[0]))
        return length_;
    return pushValues(values, count);
}

bool ArrayObject::isPushMethod(const MethodInfo* method)
{
    return !method->compiledCode() && (method->flags() & MethodInfo::kNative) &&
           method->binding().handler == NativeThunkSupport::handlerAddress(&ArrayObject::push);
}

// Out of line, so that the common push above saves no registers.
[[gnu::noinline]] uint32_t ArrayObject::pushValues(const Atom* values, uint32_t count)
{
    if (count == 0)
        return length_;
    if (!isDense()) {
        for (uint32_t k = 0; k < count; ++k)
            setElement(length_, values[k]);
        return length_;
    }
    uint32_t start = uint32_t(denseStart_);
    uint32_t denseLength = dense_.length();
    if (int64_t(start) + denseLength != length_) {
        int64_t span = int64_t(length_) + count - start;
        if (int64_t(length_) + count > int64_t(kNotIndex) || tooSparse(span, 4 * (int64_t(used_) + count) + 4)) {
            convertToHashed();
            for (uint32_t k = 0; k < count; ++k)
                setElement(length_, values[k]);
            return length_;
        }
        dense_.setCapacity(uint32_t(span));
        dense_.insert(denseLength, Atom(0), length_ - start - denseLength);
        denseLength = length_ - start;
    }
    uint32_t needed = denseLength + count;
    uint32_t capacity = dense_.capacity();
    // Doubling keeps a run of single pushes to a logarithmic number of copies.
    if (needed > capacity)
        dense_.setCapacity(needed > 2 * capacity ? needed : 2 * capacity);
    if (count == 1)
        dense_.add(values[0]);
    else
        dense_.insert(denseLength, values, count);
    used_ += count;
    length_ += count;
    return length_;
}

Atom ArrayObject::pop()
{
    if (length_ == 0)
        return kUndefinedAtom;
    // The shortcut only when the run ends at the length: otherwise the last
    // element is a hole that reads through the prototype chain.
    if (!isDense() || dense_.isEmpty() || uint32_t(denseStart_) + dense_.length() != length_) {
        Atom value = getUintProperty(length_ - 1);
        setLength(length_ - 1);
        return value;
    }
    Atom value = dense_.removeLast();
    if (value == 0)
        value = kUndefinedAtom;
    else
        --used_;
    if (dense_.isEmpty())
        emptyDense();
    --length_;
    return value;
}

uint32_t ArrayObject::unshift(const Atom* values, uint32_t count)
{
    if (count == 0)
        return length_;
    if (isDense() && denseStart_ > 0) {
        int64_t total = int64_t(dense_.length()) + count + denseStart_;
        if (tooSparse(total, 4 * (int64_t(count) + used_) + 4)) {
            convertToHashed();
        } else {
            dense_.insert(0, Atom(0), uint32_t(denseStart_));
            denseStart_ = 0;
        }
    }
    if (!isDense()) {
        uint32_t oldLength = length_;
        for (uint32_t k = oldLength; k-- > 0;) {
            if (hasUintProperty(k))
                setElement(k + count, getUintProperty(k));
            else
                delUintProperty(k + count);
        }
        for (uint32_t k = 0; k < count; ++k)
            setElement(k, values[k]);
        setLength(oldLength + count);
        return length_;
    }
    dense_.insert(0, values, count);
    used_ += count;
    length_ += count;
    return length_;
}

namespace {
uint32_t clampPosition(int32_t index, uint32_t length)
{
    if (index < 0) {
        int64_t p = int64_t(length) + index;
        return p < 0 ? 0 : uint32_t(p);
    }
    return uint32_t(index) < length ? uint32_t(index) : length;
}
} // namespace

void ArrayObject::insertAt(int32_t index, Atom value)
{
    uint32_t n = getLengthProperty();
    uint32_t p = clampPosition(index, n);
    if (isDense() && n == length_ && p >= uint32_t(denseStart_) && p - uint32_t(denseStart_) <= dense_.length()) {
        dense_.insert(p - uint32_t(denseStart_), value);
        ++used_;
        ++length_;
        return;
    }
    for (uint32_t k = n; k-- > p;)
        setUintProperty(k + 1, getUintProperty(k));
    setUintProperty(p, value);
    setLengthProperty(n + 1);
}

Atom ArrayObject::removeAt(int32_t index)
{
    uint32_t n = getLengthProperty();
    if (n == 0)
        return kUndefinedAtom;
    uint32_t p = clampPosition(index, n);
    if (inDenseRange(p) && n == length_) {
        Atom value = dense_.removeAt(p - uint32_t(denseStart_));
        if (value == 0)
            value = kUndefinedAtom;
        else
            --used_;
        --length_;
        if (dense_.isEmpty())
            emptyDense();
        return value;
    }
    if (p >= n)
        return kUndefinedAtom;
    Atom value = getUintProperty(p);
    for (uint32_t k = p + 1; k < n; ++k)
        setUintProperty(k - 1, getUintProperty(k));
    delUintProperty(n - 1);
    setLengthProperty(n - 1);
    return value;
}

// --- shortcuts ---

bool ArrayObject::tryShift(Atom& result)
{
    if (!isDense() || length_ == 0 || length_ != getLengthProperty() || dense_.isEmpty())
        return false;
    if (denseStart_ > 0) {
        --denseStart_;
        result = kUndefinedAtom;
    } else {
        Atom value = dense_.removeAt(0);
        if (value == 0) {
            result = kUndefinedAtom;
        } else {
            result = value;
            --used_;
        }
        if (dense_.isEmpty())
            emptyDense();
    }
    --length_;
    return true;
}

bool ArrayObject::tryReverse()
{
    // Reversing the run in place mirrors the elements only when it covers the whole array.
    if (!isDense() || denseStart_ != 0 || dense_.length() != length_)
        return false;
    dense_.reverse();
    return true;
}

bool ArrayObject::tryUnshiftArray(ArrayObject* source)
{
    if (!isDense() || !source->isDense() || length_ != getLengthProperty() ||
        source->length_ != source->getLengthProperty())
        return false;
    int64_t gap = int64_t(source->length_) - source->dense_.length() - source->denseStart_ + denseStart_;
    int64_t run = int64_t(source->dense_.length()) + gap + dense_.length();
    if (int64_t(length_) + source->length_ > int64_t(kNotIndex) + 1)
        return false;
    if (gap != 0 && tooSparse(run, 4 * (int64_t(used_) + source->used_) + 4)) {
        convertToHashed();
        return false;
    }
    uint32_t sourceCount = source->dense_.length();
    dense_.insert(0, Atom(0), uint32_t(sourceCount + gap));
    for (uint32_t k = 0; k < sourceCount; ++k)
        dense_.set(k, source->dense_.get(k));
    denseStart_ = source->denseStart_;
    used_ += source->used_;
    length_ += source->length_;
    return true;
}

bool ArrayObject::tryConcat(ArrayObject* source)
{
    if (!isDense() || !source->isDense() || length_ != getLengthProperty() ||
        source->length_ != source->getLengthProperty())
        return false;
    int64_t total = int64_t(length_) + source->length_;
    if (total > int64_t(kNotIndex) + 1 || tooSparse(total, 4 * (int64_t(used_) + source->used_) + 4)) {
        convertToHashed();
        return false;
    }
    if (source->dense_.isEmpty()) {
        length_ += source->length_;
        return true;
    }
    if (dense_.isEmpty() && length_ == 0) {
        denseStart_ = source->denseStart_;
    } else {
        uint32_t holes = length_ - (uint32_t(denseStart_) + dense_.length()) + uint32_t(source->denseStart_);
        dense_.insert(dense_.length(), Atom(0), holes);
    }
    dense_.add(source->dense_);
    used_ += source->used_;
    length_ += source->length_;
    return true;
}

ArrayObject* ArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* args,
                                    uint32_t argsOffset)
{
    if (!isDense() || !args->isDense() || args->denseStart_ != 0)
        return nullptr;
    uint32_t denseFirst = uint32_t(denseStart_);
    if (start < denseFirst || int64_t(start) + deleteCount > int64_t(denseFirst) + dense_.length())
        return nullptr;
    uint32_t rel = start - denseFirst;
    ArrayObject* removed = newArray(deleteCount);
    for (uint32_t k = 0; k < deleteCount; ++k)
        removed->dense_.add(dense_.get(rel + k));
    removed->recountUsed();
    removed->length_ = deleteCount;
    uint32_t available = args->dense_.length() > argsOffset ? args->dense_.length() - argsOffset : 0;
    uint32_t inserted = insertCount < available ? insertCount : available;
    dense_.splice(rel, inserted, deleteCount, args->dense_, argsOffset);
    recountUsed();
    length_ = length_ + inserted - deleteCount;
    if (dense_.isEmpty())
        emptyDense();
    return removed;
}

Atom* ArrayObject::copyDenseValues()
{
    uint32_t count = isDense() ? dense_.length() : 0;
    if (count == 0)
        return nullptr;
    // More than 2^29 - 1 entries would overflow the byte size.
    if (count > (1u << 29) - 1)
        gc::GCHeap::abortObjectTooLarge();
    Atom* copy = static_cast<Atom*>(collector()->alloc(sizeof(Atom) * count, gc::GC::kContainsPointers | gc::GC::kZero));
    for (uint32_t i = 0; i < count; ++i)
        atomInitBarrierRC(collector(), copy, &copy[i], dense_.get(i));
    return copy;
}

// --- element access for compiled code ---

Atom ArrayObject::getIntElement(int32_t index)
{
    if (index < 0)
        return getAtomProperty(core()->intToString(index)->toAtom());
    return getUintProperty(uint32_t(index));
}

Atom ArrayObject::getDoubleElement(double index)
{
    if (index >= 0 && index <= double(kNotIndex) && index == std::floor(index))
        return getUintProperty(uint32_t(index));
    return getAtomProperty(core()->doubleToString(index)->toAtom());
}

void ArrayObject::setIntElement(int32_t index, Atom value)
{
    if (index < 0) {
        setAtomProperty(core()->intToString(index)->toAtom(), value);
        return;
    }
    setUintProperty(uint32_t(index), value);
}

void ArrayObject::setDoubleElement(double index, Atom value)
{
    if (index >= 0 && index <= double(kNotIndex) && index == std::floor(index)) {
        setUintProperty(uint32_t(index), value);
        return;
    }
    setAtomProperty(core()->doubleToString(index)->toAtom(), value);
}

} // namespace vm
