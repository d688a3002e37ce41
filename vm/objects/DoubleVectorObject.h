#pragma once

#include "vm/core/DataList.h"
#include "vm/objects/TypedVectorObject.h"

namespace vm {

// A vector of double elements stored unboxed.
class DoubleVectorObject : public TypedVectorObject {
public:
    DoubleVectorObject(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass);

    uint32_t getLength() override { return list_.length(); }
    void setRawLength(uint32_t length) override { list_.setRawLength(length); }
    Atom elementAt(uint32_t index) override;
    uint32_t storeAt(uint32_t index, Atom value) override;
    uint32_t append(Atom value) override;
    void insertValues(uint32_t index, const Atom* values, uint32_t count) override;
    Atom removeElement(uint32_t index) override;
    void resize(uint32_t length) override;
    void reverseElements() override { list_.reverse(); }
    void spliceSame(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, TypedVectorObject* source,
                    uint32_t offset) override;
    uint64_t storageBytes() override { return uint64_t(list_.capacity()) * sizeof(double); }
    Atom emptyValue() override;

    // The typed helpers of compiled code: RangeError 1125 outside the length.
    double get(int32_t index);
    // Inline: compiled element loops call it per element.
    double getUnsigned(uint32_t index)
    {
        double value;
        if (!list_.getWithin(index, value))
            throwIndexError(index);
        return value;
    }
    // A Number index: a whole value below the length; RangeError 1125 at or above it; any other value
    // RangeError 1125 or, without the vector-index switch, ReferenceError 1069.
    double getByNumber(double index);
    // Inline: compiled element loops call it per element; a store at or past the length (an append,
    // or RangeError 1125) goes out of line.
    void set(uint32_t index, double value)
    {
        if (!list_.setWithin(index, value))
            setOutside(index, value);
    }

    // push of one value in machine form. Inline: compiled element loops call it per element; a full
    // list or a fixed vector (RangeError 1126) goes out of line.
    uint32_t pushValue(double value)
    {
        if (!isFixed()) {
            if (uint32_t length = list_.addWithin(value))
                return length;
        }
        return pushOutside(value);
    }

    // pop, shift, insertAt and removeAt with the element in its unboxed form.
    double popValue();
    double shiftValue();
    void insertValueAt(int32_t index, double value);
    double removeValueAt(int32_t index);

private:
    void setOutside(uint32_t index, double value);
    uint32_t pushOutside(double value);
    double convert(Atom value);

    DataList<double> list_;
};

} // namespace vm
