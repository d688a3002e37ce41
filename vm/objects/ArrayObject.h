#pragma once

#include "vm/core/AtomList.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

class MethodInfo;

// The native half of script arrays. Elements live in a dense run (an
// AtomList covering consecutive indexes from the dense start, holes as
// empty entries) or, once the run would become too sparse, for good in the
// dynamic-property table beside the other properties. Instances of sealed
// subclasses have neither (dense start -2). An array made from a few values
// keeps the run's entries at the end of its own allocation until the run
// needs another capacity.
class ArrayObject : public VMObject {
public:
    static constexpr int32_t kHashed = -1;
    static constexpr int32_t kSealed = -2;
    static constexpr uint32_t kMaxIndex = 0xFFFFFFFEu;

    ArrayObject(VTable* vtable, VMObject* delegate, uint32_t capacity);
    ArrayObject(VTable* vtable, VMObject* delegate, const Atom* values, uint32_t count);
    // With the dense entries in area, AtomList::areaBytesFor(count) bytes at the end of this
    // object's own zeroed allocation.
    ArrayObject(VTable* vtable, VMObject* delegate, const Atom* values, uint32_t count, void* area);
    ~ArrayObject() override;

    static ArrayObject* fromAtom(Atom atom);

    // --- the object protocol ---
    uint64_t bytesUsed() override;
    ArrayObject* asArray() override { return this; }
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    uint32_t getLengthProperty() override;
    void setLengthProperty(uint32_t length) override;
    void writeDebugText(TextWriter& writer) override;
    bool lookupDynamicValue(Atom key, Atom& value) override;

    // --- added after the object protocol ---
    virtual uint32_t getLength() { return length_; }
    virtual void setLength(uint32_t length);
    // The dense splice of the statics: null when the dense state does not allow it.
    virtual ArrayObject* trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, ArrayObject* args,
                                   uint32_t argsOffset);

    // --- instance natives ---
    uint32_t push(const Atom* values, uint32_t count);
    // Whether method is the native bound to push: call sites may then push without the native call.
    static bool isPushMethod(const MethodInfo* method);
    Atom pop();
    uint32_t unshift(const Atom* values, uint32_t count);
    void insertAt(int32_t index, Atom value);
    Atom removeAt(int32_t index);

    // --- shortcuts of the class statics: false sends them to the generic path ---
    bool tryShift(Atom& result);
    bool tryReverse();
    bool tryUnshiftArray(ArrayObject* source);
    bool tryConcat(ArrayObject* source);

    // --- element access for compiled code ---
    // Inline: compiled element loops call them per element. An element present in the dense run is
    // read or replaced here, and a push that fits the run's room appends here; anything else (a hole,
    // an index outside the run, a full run, a hashed or sealed array) takes the full path.
    Atom getUintElement(uint32_t index)
    {
        if (inDenseRange(index)) {
            Atom entry = dense_.get(index - uint32_t(denseStart_));
            if (entry != 0)
                return entry;
        }
        return getUintProperty(index);
    }
    void setUintElement(uint32_t index, Atom value)
    {
        if (inDenseRange(index) && dense_.get(index - uint32_t(denseStart_)) != 0) {
            dense_.set(index - uint32_t(denseStart_), value);
            return;
        }
        setUintProperty(index, value);
    }
    // push of one value, for a receiver whose push is Array's own.
    uint32_t pushElement(Atom value)
    {
        if (appendInRoom(value))
            return length_;
        return push(&value, 1);
    }
    Atom getIntElement(int32_t index);
    Atom getDoubleElement(double index);
    void setIntElement(int32_t index, Atom value);
    void setDoubleElement(double index, Atom value);

    bool isDense() const { return denseStart_ >= 0; }
    // Dense, and the run ends at the length: a push appends to the run.
    bool isDenseToLength() const { return denseStart_ >= 0 && uint32_t(denseStart_) + dense_.length() == length_; }
    // An instance of Array itself, not of a subclass (whose length may be overridden).
    bool isExactArray();
    bool isSealed() const { return denseStart_ == kSealed; }
    int32_t denseStart() const { return denseStart_; }
    uint32_t denseCount() const { return dense_.length(); }
    uint32_t denseUsed() const { return used_; }
    Atom denseAt(uint32_t i) const { return dense_.get(i); }
    // Whether the dense entries are still in this object's own allocation.
    bool denseInOwnAllocation() const { return dense_.isInArea(); }

    // The table key of an element index.
    Atom indexKey(uint32_t index);
    // A collected copy of the dense entries for the data libraries; null for an empty dense part.
    Atom* copyDenseValues();

protected:
    // For the sealed variant: an empty dense array to which nothing is added.
    struct SealedTag {};
    ArrayObject(VTable* vtable, VMObject* delegate, SealedTag);

private:
    static bool isIndexName(Atom name, uint32_t& index);
    bool inDenseRange(uint32_t index) const
    {
        return denseStart_ >= 0 && index - uint32_t(denseStart_) < dense_.length();
    }
    // The common push: one value appended at the length into the run's spare room. False, with
    // nothing done, when the run does not end at the length or its storage must grow.
    bool appendInRoom(Atom value)
    {
        if (!isDenseToLength() || !dense_.addInRoom(value))
            return false;
        ++used_;
        ++length_;
        return true;
    }
    uint32_t pushValues(const Atom* values, uint32_t count);
    void setElement(uint32_t index, Atom value);
    void setTableElement(uint32_t index, Atom value);
    void deleteDenseElement(uint32_t index);
    void convertToHashed();
    void recountUsed();
    void emptyDense();
    void takeValues(VTable* vtable, uint32_t count);
    void finishConstruction();
    ArrayObject* newArray(uint32_t capacity);

    AtomList dense_;
    int32_t denseStart_ = 0;
    uint32_t used_ = 0;
    uint32_t length_ = 0;
    // Last, in the padding that the words before them leave.
    bool constructed_ = false;
    bool visitPending_ = false;
    int8_t exactArray_ = -1;
};

} // namespace vm
