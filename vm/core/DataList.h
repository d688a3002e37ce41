#pragma once

#include "vm/core/UntracedList.h"

#include <cstring>

namespace vm {

// A list of plain numbers (int32_t, uint32_t or double) in system memory.
template <class T>
class DataList {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "32-bit or 64-bit entries");

public:
    explicit DataList(gc::GC* collector, uint32_t capacity = 0, const T* source = nullptr)
        : list(collector, sizeof(T), capacity, source)
    {
    }

    uint32_t length() const { return list.length(); }
    bool isEmpty() const { return list.isEmpty(); }
    T get(uint32_t i) const { return fromBits(list.get(i)); }
    bool getWithin(uint32_t i, T& value) const
    {
        uint64_t bits;
        if (!list.getWithin(i, bits, sizeof(T)))
            return false;
        value = fromBits(bits);
        return true;
    }
    T last() const { return fromBits(list.last()); }
    void set(uint32_t i, T value) { list.set(i, toBits(value)); }
    bool setWithin(uint32_t i, T value) { return list.setWithin(i, toBits(value), sizeof(T)); }
    void add(T value) { list.add(toBits(value)); }
    uint32_t addWithin(T value) { return list.addWithin(toBits(value), sizeof(T)); }
    void insert(uint32_t i, T value, uint32_t count = 1) { list.insert(i, toBits(value), count); }
    void splice(uint32_t i, uint32_t insertCount, uint32_t deleteCount, const T* values)
    {
        list.splice(i, insertCount, deleteCount, values);
    }
    void splice(uint32_t i, uint32_t insertCount, uint32_t deleteCount, const DataList& other, uint32_t otherStart)
    {
        list.splice(i, insertCount, deleteCount, other.list, otherStart);
    }
    T removeAt(uint32_t i) { return fromBits(list.removeAt(i)); }
    T removeLast() { return fromBits(list.removeLast()); }
    void setLength(uint32_t n) { list.setLength(n); }
    void setCapacity(uint32_t n) { list.setCapacity(n); }
    uint32_t capacity() const { return list.capacity(); }
    void reverse() { list.reverse(); }
    void setRawLength(uint32_t n) { list.setRawLength(n); }
    bool isDestroyed() const { return list.isDestroyed(); }
    UntracedList& impl() { return list; }

private:
    static uint64_t toBits(T value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        return bits;
    }
    static T fromBits(uint64_t bits)
    {
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }

    UntracedList list;
};

} // namespace vm
