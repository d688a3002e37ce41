#pragma once

#include <cstddef>
#include <cstdint>

namespace vm {
class String;
}

namespace diag {

// The growable byte buffer in which debugger messages are assembled and received bytes wait for
// their frame to complete. Integers are appended little-endian.
class DataRecorder
{
public:
    static constexpr int32_t kInitialCapacity = 1024;
    // Beyond twice the content: growth is not a doubling, so a large message does not make room
    // for another of its size.
    static constexpr int32_t kGrowthSlack = 8192;

    DataRecorder();
    ~DataRecorder();
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    void writeF64(double value);
    void writeBytes(const void* bytes, size_t count);
    // The text and its NUL; a null text is a single NUL.
    void writeString(const char* text);
    // The UTF-8 form of a script string and its NUL; a null or empty string is a single NUL.
    void writeVMString(vm::String* text);

    // Drops the first count bytes and moves the rest to the front.
    void consume(int32_t count);
    // Empties the buffer and wipes what it held; the capacity stays.
    void reset();

    const uint8_t* data() const { return data_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }

private:
    uint8_t* reserve(size_t count);

    uint8_t* data_;
    int32_t capacity_ = kInitialCapacity;
    int32_t length_ = 0;
};

} // namespace diag
