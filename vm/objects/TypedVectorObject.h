#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

class TypedVectorClass;

// The base of the four vector instance classes: a dense, typed sequence,
// optionally of fixed length, made by a specialised vector class. Every
// index below the length holds an element; vectors have no dynamic
// properties of their own.
class TypedVectorObject : public VMObject {
public:
    TypedVectorObject(VTable* vtable, VMObject* delegate, TypedVectorClass* vectorClass);
    ~TypedVectorObject() override;

    // --- the object protocol ---
    uint64_t bytesUsed() override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    // The vector classes are final, so their length property is always the native one.
    uint32_t getLengthProperty() override { return getLength(); }
    void setLengthProperty(uint32_t length) override { setLength(length); }

    // --- added after the object protocol ---
    virtual uint32_t getLength() = 0;
    // RangeError 1126 when fixed; a length beyond the list limit raises RangeError 1005 before allocating.
    virtual void setLength(uint32_t length);
    virtual void setRawLength(uint32_t length) = 0;

    // --- element storage, with the element conversion ---
    virtual Atom elementAt(uint32_t index) = 0;
    // index <= length; at the length the element is appended. Answers the length after the store, so
    // that a push needs no second look at it.
    virtual uint32_t storeAt(uint32_t index, Atom value) = 0;
    // push of one value: the length after it. The numeric vectors append an integer into spare
    // room without a second call.
    virtual uint32_t append(Atom value);
    virtual void insertValues(uint32_t index, const Atom* values, uint32_t count) = 0;
    virtual Atom removeElement(uint32_t index) = 0;
    virtual void resize(uint32_t length) = 0;
    virtual void reverseElements() = 0;
    // Replaces deleteCount elements at insertPoint by insertCount elements of a vector of the same type.
    virtual void spliceSame(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount,
                            TypedVectorObject* source, uint32_t offset) = 0;
    virtual uint64_t storageBytes() = 0;
    // What pop and shift answer on an empty vector.
    virtual Atom emptyValue() = 0;

    // --- natives ---
    TypedVectorClass* vectorClass() const { return vectorClass_; }
    bool isFixed() const { return fixed_; }
    void setFixed(bool fixed) { fixed_ = fixed; }
    Atom newThisType();
    uint32_t push(const Atom* values, uint32_t count);
    uint32_t unshift(const Atom* values, uint32_t count);
    Atom pop();
    Atom shift();
    void insertAt(int32_t index, Atom value);
    Atom removeAt(int32_t index);
    void reverse() { reverseElements(); }
    void spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source,
                      uint32_t offset);
    Atom filter(Atom callback, Atom thisObject);
    Atom map(Atom callback, Atom thisObject);
    // The same natives in the machine forms of their script declarations.
    TypedVectorObject* newEmpty();
    Atom filterWith(VMObject* callback, Atom thisObject);
    Atom mapWith(VMObject* callback, Atom thisObject);

    // The vector index rule.
    enum class NameKind { Index, NumericNonIndex, Other };
    NameKind classifyName(Atom name, uint32_t& index);

protected:
    void finishConstruction() { constructed_ = true; }
    [[noreturn]] void throwIndexError(uint32_t index);
    void checkWrite(uint32_t index);
    void checkNotFixed();
    void checkNumberIndex(double index);

private:
    bool vectorIndexSwitch();

    TypedVectorClass* vectorClass_ = nullptr;
    bool fixed_ = false;
    bool constructed_ = false;
    bool visitPending_ = false;
};

} // namespace vm
