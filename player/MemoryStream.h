#pragma once

#include "player/ByteStream.h"

namespace player {

// A queue of memory chunks, each at least 64 KB: used-up chunks move from the head to the tail
// for reuse, so a steady flow of writes and reads allocates nothing.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    ~MemoryStream() override;

    bool write(const void* bytes, std::uint32_t count) override;
    bool consume(std::uint32_t count) override;
    bool atEnd() const override { return m_readOffset == m_writeOffset; }
    std::uint32_t available() const override { return m_writeOffset - m_readOffset; }
    void setLimit(std::int64_t limit) override;
    std::uint64_t size() const override { return 0; }
    std::uint32_t read(void* destination, std::uint32_t count, bool peek) override;
    // The unread bytes that lie one after another in the first chunk holding any: what a sender can
    // hand on without a copy. Valid until the stream changes.
    std::uint32_t contiguous(const std::uint8_t*& bytes) const;
    void reset() override;
    void seek(std::uint64_t) override {}
    std::uint64_t tell() const override { return 0; }

    std::uint32_t chunkBytes() const { return m_chunkBytes; }
    std::int32_t chunkCount() const;
    // Data bytes held in the chunks of every memory stream of the process (a report value).
    static std::int64_t liveChunkBytes();

private:
    struct Chunk;

    bool grow(std::uint32_t count);
    void recycleHead();
    void freeChunks();

    Chunk* m_head = nullptr;
    Chunk* m_tail = nullptr;
    std::uint32_t m_chunkBytes = 0;
    std::int32_t m_limit = -1;
    std::uint32_t m_readOffset = 0;
    std::uint32_t m_writeOffset = 0;
};

}  // namespace player
