#pragma once

#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"

#include <atomic>
#include <cstdint>

namespace gc {
class GC;
}

namespace vm {

class String;

// The growable byte buffer of script byte arrays and the engine's general
// buffer: a position that may lie beyond the length, a byte order and an
// object encoding over a counted storage. Capacity doubles (at least 4096
// bytes) so appending is amortized constant; very large arrays grow in
// 24 MiB steps. Bytes owned by someone else are copied before the first write.
class ByteArray : public DataInput, public DataOutput {
public:
    // The storage; counted so that several holders can share it.
    class Buffer {
    public:
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        void retain() { references.fetch_add(1, std::memory_order_relaxed); }
        // The last release frees the storage and its owned bytes.
        void release(gc::GC* collector);

        std::atomic<int32_t> references {1};
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        uint32_t length = 0;
        bool notOwned = false;
    };

    enum Algorithm : int32_t { kZlib = 0, kDeflate = 1, kLzma = 2 };

    static constexpr uint32_t kMaxCapacity = 0xFFFFE000u;

    explicit ByteArray(Toplevel* toplevel);
    // A copy for another holder: shares a shareable source's storage, else
    // copies its bytes. Position, endian and encoding start afresh.
    ByteArray(Toplevel* toplevel, const ByteArray& source);
    ~ByteArray() override;
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t bytesAvailable() override;
    void read(void* bytes, uint32_t count) override;
    void write(const void* bytes, uint32_t count) override;
    uint32_t ownedCapacity() const { return buffer_->notOwned ? 0 : buffer_->capacity; }

    uint32_t length() const { return buffer_->length; }
    uint32_t capacity() const { return buffer_->capacity; }
    uint32_t position() const { return position_; }
    void setPosition(uint32_t position) { position_ = position; }
    const uint8_t* data() const { return buffer_->data; }
    bool isShareable() const { return shareable_; }
    // Once shareable, always shareable.
    void makeShareable() { shareable_ = true; }

    // The internal length change (the growth rule only).
    void setLength(uint32_t length);
    // The script length setter: the growth rule plus the large-buffer rule.
    void setLengthFromScript(uint32_t length);
    // Owned storage of at least needed bytes; answers the data.
    uint8_t* ensureCapacity(uint32_t needed);
    uint8_t* writableData();
    // Bytes that belong to someone else, copied on the first write.
    void attachNotOwned(const uint8_t* bytes, uint32_t length);

    void clear();
    void compress(Algorithm algorithm);
    void uncompress(Algorithm algorithm);
    // An algorithm name of the script methods: TypeError 2007 for null,
    // IOError 2058 for an unknown name.
    Algorithm algorithmNamed(String* name) const;
    String* toString();

    // Script accessors with their argument checks.
    String* endianName() const;
    void setEndianName(String* name);
    void setObjectEncoding(uint32_t encoding);
    uint32_t atomicCompareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t next);
    uint32_t atomicCompareAndSwapLength(uint32_t expected, uint32_t next);

private:
    struct Detached;

    void grow(uint32_t needed, bool exact);
    void reallocate(uint32_t capacity, uint32_t needed, bool exact);
    void setLengthWithRules(uint32_t length, bool script);
    void releaseOwned(uint8_t* data, uint32_t capacity, bool owned);
    Detached detach();
    void restore(const Detached& saved);
    void deflateWith(int32_t windowBits);
    void inflateWith(int32_t windowBits);
    void compressLzma();
    void uncompressLzma();

    Toplevel* toplevel_;
    gc::GC* collector_;
    uint32_t position_ = 0;
    Buffer* buffer_;
    bool shareable_ = false;
};

} // namespace vm
