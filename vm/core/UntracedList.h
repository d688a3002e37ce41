#pragma once

#include "vm/core/ListGuard.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gc {
class GC;
}

namespace vm {

// The logic of the untraced lists (DataList, UnmanagedPointerList): storage
// from the system allocator holding the guard in the first entry's width,
// reported to the collector (when there is one) as dependent memory.
class UntracedList {
public:
    UntracedList(gc::GC* collector, uint32_t elementSize, uint32_t capacity, const void* source = nullptr);
    ~UntracedList();
    UntracedList(const UntracedList&) = delete;
    UntracedList& operator=(const UntracedList&) = delete;

    // Inline with their guard check: element loops of typed vectors call them per element.
    uint32_t length() const
    {
        check();
        return length_;
    }
    bool isEmpty() const { return length() == 0; }
    uint64_t get(uint32_t index) const
    {
        check();
        return load(index);
    }
    // The entry at index when it lies within the length, with one guard check for the bounds test
    // and the read. The element loops' accessors take the entry width from their caller, whose
    // constant spares them the test of elementSize.
    bool getWithin(uint32_t index, uint64_t& value, uint32_t width) const
    {
        check();
        if (index >= length_)
            return false;
        value = load(index, width);
        return true;
    }
    uint64_t last() const;
    // A store within the length, with one guard check for the bounds test and the write.
    bool setWithin(uint32_t index, uint64_t value, uint32_t width)
    {
        check();
        if (index >= length_)
            return false;
        store(index, value, width);
        return true;
    }
    // A store within the length and an append into spare room stay inline too; growing does not.
    void set(uint32_t index, uint64_t value)
    {
        check();
        if (index < length_)
            store(index, value);
        else
            setGrowing(index, value);
    }
    void add(uint64_t value)
    {
        check();
        if (length_ >= capacity_ || length_ >= kMaxListLength) {
            addGrowing(value);
            return;
        }
        store(length_, value);
        ++length_;
        guard() = length_ ^ listCookie();
    }
    // An append into spare room with one guard check: the new length, or 0 (nothing stored) when
    // the list must grow first.
    uint32_t addWithin(uint64_t value, uint32_t width)
    {
        check();
        // The length stays in a register: the byte store below might otherwise alias it.
        uint32_t length = length_;
        if (length >= capacity_ || length >= kMaxListLength)
            return 0;
        store(length, value, width);
        length_ = ++length;
        guard() = length ^ listCookie();
        return length;
    }
    void insert(uint32_t index, uint64_t value, uint32_t count);
    int32_t indexOf(uint64_t value) const;
    uint64_t removeAt(uint32_t index);
    uint64_t removeLast();
    void clear();
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const void* values);
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const UntracedList& other,
                uint32_t otherStart);
    void setLength(uint32_t newLength);
    void setCapacity(uint32_t newCapacity);
    void reverse();
    void destroy();
    // Unguarded; keeps the guard in step so later operations still pass.
    void setRawLength(uint32_t newLength);
    bool isDestroyed() const { return storage == nullptr; }
    uint32_t capacity() const { return capacity_; }

    void* storage = nullptr;
    gc::GC* collector;

private:
    void check() const
    {
        if ((length_ ^ listCookie()) != guard())
            listGuardMismatch();
    }
    // Entries are 32 or 64 bits wide: fixed-size copies keep these free of library calls.
    uint64_t load(uint32_t index, uint32_t width) const
    {
        if (width == 4) {
            uint32_t value;
            std::memcpy(&value, entry(index, 4), 4);
            return value;
        }
        uint64_t value;
        std::memcpy(&value, entry(index, 8), 8);
        return value;
    }
    uint64_t load(uint32_t index) const { return load(index, elementSize); }
    void store(uint32_t index, uint64_t value, uint32_t width)
    {
        if (width == 4) {
            uint32_t narrow = uint32_t(value);
            std::memcpy(entry(index, 4), &narrow, 4);
        } else {
            std::memcpy(entry(index, 8), &value, 8);
        }
    }
    void store(uint32_t index, uint64_t value) { store(index, value, elementSize); }
    void setGrowing(uint32_t index, uint64_t value);
    void addGrowing(uint64_t value);
    void setLengthAndGuard(uint32_t newLength);
    void ensureRoom(uint32_t current, uint32_t extra);
    void replaceStorage(uint32_t newCapacity);
    uint8_t* entry(uint32_t index, uint32_t width) const
    {
        return static_cast<uint8_t*>(storage) + (size_t(index) + 1) * width;
    }
    uint8_t* entry(uint32_t index) const { return entry(index, elementSize); }
    uint32_t& guard() const { return *static_cast<uint32_t*>(storage); }
    size_t blockSize(uint32_t capacity) const;

    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    uint32_t elementSize;
};

} // namespace vm
