#pragma once

#include <cstdint>

namespace display {

class MemoryAccounting;

// One movie's bytes, shared and counted by the readers over them.
class ReaderBuffer {
public:
    static constexpr int32_t unboundedLength = 0x7FFFFFFF;

    // A record over data it does not own (count 1).
    static ReaderBuffer* wrap(const uint8_t* data, int32_t length, MemoryAccounting* accounting);
    // A record that owns data allocated with std::malloc, `capacity` bytes of which are allocated.
    static ReaderBuffer* adopt(uint8_t* data, int32_t length, int32_t capacity, MemoryAccounting* accounting);

    void retain() { ++refCount_; }
    void release();

    // Takes the data out of an owned, unshared, non-empty record, freeing the record.
    uint8_t* detach();

    // Owned records only: makes room for at least `capacity` bytes, keeping the data.
    // Readers see the moved data at once because they share this record.
    bool reserve(int32_t capacity);

    const uint8_t* data() const { return data_; }
    uint8_t* mutableData() const { return owned_ ? data_ : nullptr; }
    int32_t length() const { return length_; }
    void setLength(int32_t length) { length_ = length; }
    int32_t capacity() const { return capacity_; }
    bool owned() const { return owned_; }
    bool unbounded() const { return length_ == unboundedLength; }
    MemoryAccounting* accounting() const { return accounting_; }
    int32_t refCount() const { return refCount_; }

private:
    ReaderBuffer() = default;
    ~ReaderBuffer() = default;

    uint8_t* data_ = nullptr;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
    bool owned_ = false;
    MemoryAccounting* accounting_ = nullptr;
    int32_t refCount_ = 1;
};

} // namespace display
