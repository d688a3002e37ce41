#include "diagnostics/debugger/DataRecorder.h"

#include "gc/GCHeap.h"
#include "vm/core/Utf8Buffer.h"

#include <cstdlib>
#include <cstring>

namespace diag {

DataRecorder::DataRecorder() : data_(static_cast<uint8_t*>(std::calloc(kInitialCapacity, 1)))
{
    if (!data_)
        gc::GCHeap::abortOutOfMemory();
}

DataRecorder::~DataRecorder() { std::free(data_); }

uint8_t* DataRecorder::reserve(size_t count)
{
    const int64_t needed = int64_t(length_) + int64_t(count);
    if (needed > capacity_) {
        const int64_t grown = int64_t(count) + 2 * int64_t(length_) + kGrowthSlack;
        if (grown > INT32_MAX)
            gc::GCHeap::abortOutOfMemory();
        auto* bigger = static_cast<uint8_t*>(std::malloc(size_t(grown)));
        if (!bigger)
            gc::GCHeap::abortOutOfMemory();
        std::memcpy(bigger, data_, size_t(length_));
        std::free(data_);
        data_ = bigger;
        capacity_ = int32_t(grown);
    }
    uint8_t* at = data_ + length_;
    length_ += int32_t(count);
    return at;
}

void DataRecorder::writeU8(uint8_t value) { *reserve(1) = value; }

void DataRecorder::writeU16(uint16_t value)
{
    uint8_t* at = reserve(2);
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void DataRecorder::writeU32(uint32_t value)
{
    uint8_t* at = reserve(4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void DataRecorder::writeU64(uint64_t value)
{
    uint8_t* at = reserve(8);
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void DataRecorder::writeF64(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU64(bits);
}

void DataRecorder::writeBytes(const void* bytes, size_t count)
{
    if (count)
        std::memcpy(reserve(count), bytes, count);
}

void DataRecorder::writeString(const char* text)
{
    if (!text) {
        writeU8(0);
        return;
    }
    writeBytes(text, std::strlen(text) + 1);
}

void DataRecorder::writeVMString(vm::String* text)
{
    vm::Utf8Buffer utf8(text);
    if (utf8.length() == 0) {
        writeU8(0);
        return;
    }
    writeBytes(utf8.c_str(), size_t(utf8.length()) + 1);
}

void DataRecorder::consume(int32_t count)
{
    if (count <= 0)
        return;
    if (count >= length_) {
        length_ = 0;
        return;
    }
    std::memmove(data_, data_ + count, size_t(length_ - count));
    length_ -= count;
}

void DataRecorder::reset()
{
    std::memset(data_, 0, size_t(capacity_));
    length_ = 0;
}

} // namespace diag
