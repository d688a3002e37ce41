#pragma once

#include "player/PlatformCriticalSection.h"
#include "vm/bytes/DataInput.h"

#include <cstdint>

namespace vm {
class Toplevel;
}

namespace platform {

// Told how many bytes are free after script has read or reset, so a producer that stopped on a
// full buffer can resume. Called with the buffer's lock held.
class BufferSpaceListener {
public:
    virtual void onSpaceFreed(uint32_t freeBytes) = 0;

protected:
    ~BufferSpaceListener() = default;
};

// The locked ring a process's reader thread fills and script reads empty. Equal positions mean
// empty when count is 0 and full when count is capacity.
class DataInputBuffer final : public vm::DataInput {
public:
    static constexpr uint32_t kPipeCapacity = 0x8000;

    DataInputBuffer(vm::Toplevel* owner, uint32_t capacity);
    ~DataInputBuffer() override;
    DataInputBuffer(const DataInputBuffer&) = delete;
    DataInputBuffer& operator=(const DataInputBuffer&) = delete;

    uint32_t available();
    uint32_t bytesAvailable() override { return available(); }
    // EOFError 2030, consuming nothing, when fewer than count bytes are buffered.
    void read(void* destination, uint32_t count) override;
    void reset();

    // Producer side. The producer never asks for a span while the buffer is full.
    void writableSpan(uint8_t** span, uint32_t* size);
    void commit(uint32_t count);
    // Grows the storage to exactly the unread bytes plus these: the final drain is not bounded.
    void append(const void* bytes, uint32_t count);

    void setListener(BufferSpaceListener* listener);
    vm::Toplevel* toplevel() const override { return owner_; }

    uint32_t capacity();
    uint32_t readPosition();
    uint32_t writePosition();

private:
    // The caller holds the lock and has checked that count bytes are buffered.
    void copyOut(uint8_t* destination, uint32_t count);
    void notifyListener();

    uint8_t* data_;
    uint32_t capacity_;
    uint32_t count_ = 0;
    BufferSpaceListener* listener_ = nullptr;
    vm::Toplevel* owner_;
    player::PlatformCriticalSection lock_;
    uint32_t writePosition_ = 0;
    uint32_t readPosition_ = 0;
};

} // namespace platform
