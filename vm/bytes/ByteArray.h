#pragma once

#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"
#include "vm/concurrent/FixedHeapRef.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace gc {
class GC;
}

namespace vm {

class DomainEnv;
class String;

// The growable byte buffer of script byte arrays and the engine's general
// buffer: a position that may lie beyond the length, a byte order and an
// object encoding over a counted storage. Capacity doubles (at least 4096
// bytes) so appending is amortized constant; very large arrays grow in
// 24 MiB steps. Bytes owned by someone else are copied before the first write.
class ByteArray : public DataInput, public DataOutput {
public:
    // The storage; counted so that several holders, in several workers,
    // can share it. The last release frees owned bytes.
    class Buffer {
    public:
        Buffer();
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        void incRef() { references.fetch_add(1); }
        void decRef()
        {
            if (references.fetch_sub(1) == 1)
                delete this;
        }
        int32_t refCount() const { return references.load(); }
        // Never reused in the process: the key of tables of known storages.
        uint64_t serial() const { return serial_; }

        std::atomic<int32_t> references {0};
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        uint32_t length = 0;
        bool notOwned = false;

    private:
        uint64_t serial_;
    };

    enum Algorithm : int32_t { kZlib = 0, kDeflate = 1, kLzma = 2 };

    static constexpr uint32_t kMaxCapacity = 0xFFFFE000u;

    explicit ByteArray(Toplevel* toplevel);
    // A copy for another holder: shares a shareable source's storage, else
    // copies its bytes. Position, endian and encoding start afresh.
    ByteArray(Toplevel* toplevel, const ByteArray& source);
    // Over a given storage (a message from another worker).
    ByteArray(Toplevel* toplevel, Buffer* storage, bool shareable);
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
    // Shareable and held by another holder too: changes of the storage then
    // run with every other worker stopped.
    bool isSharedStorage() const { return shareable_ && buffer_->refCount() >= 2; }
    Buffer* storage() const { return buffer_.get(); }
    // Bytes that belong to someone else become owned, so that other
    // workers can hold the storage.
    void prepareForSharing();
    // Materializes a storage from another worker: a shareable one is shared,
    // any other copied. Position, endian and encoding start afresh.
    void takeStorageFrom(Buffer* storage, bool shareable);

    // The internal length change (the growth rule only).
    void setLength(uint32_t length);
    // The script length setter: the growth rule plus the large-buffer rule.
    void setLengthFromScript(uint32_t length);
    // Owned storage of at least needed bytes; answers the data.
    uint8_t* ensureCapacity(uint32_t needed);
    uint8_t* writableData();
    // Bytes that belong to someone else, copied on the first write.
    void attachNotOwned(const uint8_t* bytes, uint32_t length);

    // Domain environments that use the contents as domain memory, held
    // weakly; each is given the data and length whenever they move. Refused
    // (false) while the array is shorter than 1024 bytes.
    bool addSubscriber(DomainEnv* env);
    bool removeSubscriber(DomainEnv* env);
    bool hasSubscribers() const;
    // Gives every live subscriber the current data and length when either
    // changed since they were last told.
    void notifySubscribers();

    void clear();
    void compress(Algorithm algorithm);
    void uncompress(Algorithm algorithm);
    // An algorithm name of the script methods: TypeError 2007 for null,
    // IOError 2058 for an unknown name.
    Algorithm algorithmNamed(String* name) const;
    // A byte-order mark chooses UTF-8 or UTF-16; other bytes go to the
    // toplevel's system-text hook first and are UTF-8 when it declines.
    String* toString();

    uint32_t atomicCompareAndSwapIntAt(uint32_t byteIndex, int32_t expected, int32_t next);
    uint32_t atomicCompareAndSwapLength(uint32_t expected, uint32_t next);

private:
    // ArgumentError 3735 when the storage is shared with another worker or is domain memory.
    void rejectSharedOrSubscribed() const;
    struct Detached;
    struct Subscribers;
    using StorageChange = void (*)(ByteArray& array, void* context);

    // Runs a change of the storage; shared storage changes inside a
    // safepoint task when the calling thread is registered.
    void changeStorage(StorageChange change, void* context);
    // Keeps the collector's count of bytes held outside its heap equal to
    // the owned capacity this holder sees.
    void recharge();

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
    FixedHeapRef<Buffer> buffer_;
    uint32_t charged_ = 0;
    std::unique_ptr<Subscribers> subscribers_;
    bool shareable_ = false;
};

} // namespace vm
