#include "vm/bytes/ByteArray.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vm {

namespace {

constexpr uint32_t kMinimumGrowth = 4096;
constexpr uint32_t kLargeBufferStep = 0x1800000;
constexpr uint32_t kLargeBufferThreshold = 0x17FFFFF;

} // namespace

void ByteArray::Buffer::release(gc::GC* collector)
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (data && !notOwned) {
        collector->removeExternalBytes(capacity, 0);
        std::free(data);
    }
    delete this;
}

ByteArray::ByteArray(Toplevel* toplevel)
    : toplevel_(toplevel), collector_(toplevel->core()->collector()), buffer_(new Buffer)
{
}

ByteArray::ByteArray(Toplevel* toplevel, const ByteArray& source)
    : toplevel_(toplevel), collector_(toplevel->core()->collector()), shareable_(source.shareable_)
{
    if (shareable_) {
        buffer_ = source.buffer_;
        buffer_->retain();
        return;
    }
    buffer_ = new Buffer;
    if (source.buffer_->capacity == 0)
        return;
    auto* data = static_cast<uint8_t*>(std::calloc(source.buffer_->capacity, 1));
    if (!data) {
        delete buffer_;
        throwMemoryError();
    }
    collector_->addExternalBytes(source.buffer_->capacity, 0);
    std::memcpy(data, source.buffer_->data, source.buffer_->length);
    buffer_->data = data;
    buffer_->capacity = source.buffer_->capacity;
    buffer_->length = source.buffer_->length;
}

ByteArray::~ByteArray()
{
    buffer_->release(collector_);
}

uint32_t ByteArray::bytesAvailable()
{
    return position_ < buffer_->length ? buffer_->length - position_ : 0;
}

void ByteArray::read(void* bytes, uint32_t count)
{
    if (bytesAvailable() < count)
        throwEOFError();
    std::memmove(bytes, buffer_->data + position_, count);
    position_ += count;
}

void ByteArray::write(const void* bytes, uint32_t count)
{
    uint64_t end = uint64_t(position_) + count;
    if (end > 0xFFFFFFFFu)
        throwMemoryError();
    if (buffer_->capacity < end || buffer_->notOwned) {
        // The source may lie in the block that growing releases.
        const auto* source = static_cast<const uint8_t*>(bytes);
        std::vector<uint8_t> copy;
        if (buffer_->data && source >= buffer_->data && source < buffer_->data + buffer_->capacity) {
            copy.assign(source, source + count);
            bytes = copy.data();
        }
        grow(uint32_t(end), false);
        std::memcpy(buffer_->data + position_, bytes, count);
    } else if (count) {
        std::memmove(buffer_->data + position_, bytes, count);
    }
    position_ = uint32_t(end);
    buffer_->length = std::max(buffer_->length, position_);
}

void ByteArray::grow(uint32_t needed, bool exact)
{
    if (needed >= kMaxCapacity)
        throwMemoryError();
    if (buffer_->capacity >= needed && !buffer_->notOwned)
        return;
    uint32_t next = std::max(uint32_t(buffer_->capacity * 2u), needed);
    if (next < kMinimumGrowth && !(exact && buffer_->capacity == 0))
        next = kMinimumGrowth;
    reallocate(next, needed, exact);
}

void ByteArray::reallocate(uint32_t capacity, uint32_t needed, bool exact)
{
    uint32_t size = std::max(capacity, needed);
    if (size < kMinimumGrowth && !(exact && buffer_->capacity == 0))
        size = kMinimumGrowth;
    // A decoder that trusts no declared size grows here; the heap's hard
    // limit stops it with a catchable error instead of an abort.
    gc::GCHeap* heap = gc::GCHeap::instance();
    if (heap && heap->settings().hardLimit >= 0
        && heap->totalWithExternal() + (uint64_t(size) + gc::GCHeap::kPageSize - 1) / gc::GCHeap::kPageSize
               > uint64_t(heap->settings().hardLimit))
        throwMemoryError();
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!block)
        throwMemoryError();
    collector_->addExternalBytes(size, 0);
    uint32_t kept = std::min(size, buffer_->length);
    if (kept)
        std::memcpy(block, buffer_->data, kept);
    std::memset(block + kept, 0, size - kept);
    uint8_t* old = buffer_->data;
    uint32_t oldCapacity = buffer_->capacity;
    bool oldOwned = !buffer_->notOwned;
    buffer_->data = block;
    buffer_->capacity = size;
    buffer_->notOwned = false;
    buffer_->length = std::min(buffer_->length, size);
    releaseOwned(old, oldCapacity, oldOwned);
}

void ByteArray::releaseOwned(uint8_t* data, uint32_t capacity, bool owned)
{
    if (data && owned) {
        collector_->removeExternalBytes(capacity, 0);
        std::free(data);
    }
}

uint8_t* ByteArray::ensureCapacity(uint32_t needed)
{
    grow(needed, false);
    return buffer_->data;
}

uint8_t* ByteArray::writableData()
{
    return ensureCapacity(buffer_->capacity);
}

void ByteArray::attachNotOwned(const uint8_t* bytes, uint32_t length)
{
    uint8_t* old = buffer_->data;
    uint32_t oldCapacity = buffer_->capacity;
    bool oldOwned = !buffer_->notOwned;
    buffer_->data = const_cast<uint8_t*>(bytes);
    buffer_->capacity = length;
    buffer_->length = length;
    buffer_->notOwned = true;
    releaseOwned(old, oldCapacity, oldOwned);
}

void ByteArray::setLength(uint32_t length)
{
    setLengthWithRules(length, false);
}

void ByteArray::setLengthFromScript(uint32_t length)
{
    setLengthWithRules(length, true);
}

void ByteArray::setLengthWithRules(uint32_t length, bool script)
{
    if (script && (length > kLargeBufferThreshold || buffer_->length > kLargeBufferThreshold)) {
        uint64_t rounded = (uint64_t(length) + kLargeBufferStep - 1) / kLargeBufferStep * kLargeBufferStep;
        uint32_t capacity = rounded > 0xFFFFDFFFu ? length : uint32_t(rounded);
        if (capacity >= kMaxCapacity)
            throwMemoryError();
        if (capacity != buffer_->capacity || buffer_->notOwned)
            reallocate(capacity, capacity, true);
    } else if (buffer_->capacity < length) {
        grow(length, script);
    }
    buffer_->length = length;
    position_ = std::min(position_, length);
}

void ByteArray::clear()
{
    releaseOwned(buffer_->data, buffer_->capacity, !buffer_->notOwned);
    buffer_->data = nullptr;
    buffer_->capacity = 0;
    buffer_->length = 0;
    buffer_->notOwned = false;
    position_ = 0;
}

String* ByteArray::toString()
{
    VMCore* core = toplevel_->core();
    const uint8_t* bytes = buffer_->data;
    uint32_t length = buffer_->length;
    if (length > 2) {
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            return core->newStringUTF8(bytes + 3, int32_t(length - 3));
        bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
        if (bigEndian || (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
            uint32_t units = (length - 2) / 2;
            std::vector<char16_t> text(units);
            std::memcpy(text.data(), bytes + 2, size_t(units) * 2);
            return core->newStringUTF16Ordered(!bigEndian, text.data(), int32_t(units), false);
        }
    }
    return core->newStringUTF8(bytes, int32_t(length));
}

String* ByteArray::endianName() const
{
    return toplevel_->core()->newConstantString(endian == kLittleEndian ? "littleEndian" : "bigEndian");
}

void ByteArray::setEndianName(String* name)
{
    VMCore* core = toplevel_->core();
    if (!name)
        toplevel_->throwTypeError(2007, core->newConstantString("endian"));
    if (name->equalsLatin1("bigEndian"))
        endian = kBigEndian;
    else if (name->equalsLatin1("littleEndian"))
        endian = kLittleEndian;
    else
        toplevel_->throwArgumentError(2008, core->newConstantString("type"));
}

void ByteArray::setObjectEncoding(uint32_t encoding)
{
    if (encoding != kAmf0 && encoding != kAmf3)
        toplevel_->throwArgumentError(2008, toplevel_->core()->newConstantString("objectEncoding"));
    objectEncoding = encoding;
}

uint32_t ByteArray::atomicCompareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t next)
{
    uint32_t length = buffer_->length;
    if (length < 4 || byteIndex > length - 4 || byteIndex % 4 != 0)
        toplevel_->throwRangeError(1506);
    auto* word = reinterpret_cast<int32_t*>(buffer_->data + byteIndex);
    int32_t seen = expected;
    __atomic_compare_exchange_n(word, &seen, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return uint32_t(seen);
}

uint32_t ByteArray::atomicCompareAndSwapLength(uint32_t expected, uint32_t next)
{
    uint32_t current = buffer_->length;
    if (current != expected)
        return current;
    setLengthWithRules(next, true);
    return current;
}

} // namespace vm
