#include "player/MemoryStream.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "player/SystemMemory.h"

namespace player {

namespace {

constexpr std::uint32_t kChunkHeader = 12;
constexpr std::uint64_t kChunkRounding = 65536;
constexpr std::uint32_t kMinimumGrowth = 8192;
constexpr std::uint32_t kKeepChunksBelow = 8193;

std::atomic<std::int64_t> liveBytes{0};

}  // namespace

// The data starts right after the 12 header bytes of the allocation.
struct MemoryStream::Chunk {
    Chunk* next;
    std::uint32_t size;

    char* data() { return reinterpret_cast<char*>(this) + kChunkHeader; }
};

MemoryStream::~MemoryStream()
{
    static_assert(offsetof(Chunk, size) + sizeof(std::uint32_t) == kChunkHeader);
    freeChunks();
}

std::int64_t MemoryStream::liveChunkBytes()
{
    return liveBytes.load(std::memory_order_relaxed);
}

std::int32_t MemoryStream::chunkCount() const
{
    std::int32_t count = 0;
    for (Chunk* chunk = m_head; chunk; chunk = chunk->next)
        ++count;
    return count;
}

void MemoryStream::setLimit(std::int64_t limit)
{
    m_limit = limit == 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(limit, INT32_MAX));
}

bool MemoryStream::grow(std::uint32_t count)
{
    std::uint64_t wanted = std::max<std::uint64_t>(kMinimumGrowth, std::uint64_t{count} + m_chunkBytes);
    std::uint64_t doubled = 2 * std::uint64_t{m_chunkBytes};
    std::uint64_t target = m_limit < 0 ? std::max(doubled, wanted)
                                       : std::max(std::min(doubled, static_cast<std::uint64_t>(m_limit)), wanted);
    // The byte counts are 32-bit; a stream never holds more.
    if (target > 0xFFFFFFFFu - kChunkRounding)
        return false;
    while (m_chunkBytes < target) {
        std::uint64_t allocation = (target - m_chunkBytes + kChunkHeader + kChunkRounding - 1) / kChunkRounding * kChunkRounding;
        auto* chunk = static_cast<Chunk*>(systemAlloc(static_cast<std::size_t>(allocation), kCanFail));
        if (!chunk)
            return false;
        chunk->next = nullptr;
        chunk->size = static_cast<std::uint32_t>(allocation - kChunkHeader);
        if (m_tail)
            m_tail->next = chunk;
        else
            m_head = chunk;
        m_tail = chunk;
        m_chunkBytes += chunk->size;
        liveBytes.fetch_add(chunk->size, std::memory_order_relaxed);
    }
    return true;
}

bool MemoryStream::write(const void* bytes, std::uint32_t count)
{
    if (std::uint64_t{m_writeOffset} + count >= m_chunkBytes && !grow(count))
        return false;
    Chunk* chunk = m_head;
    std::uint32_t offset = m_writeOffset;
    while (offset >= chunk->size) {
        offset -= chunk->size;
        chunk = chunk->next;
    }
    const auto* source = static_cast<const char*>(bytes);
    std::uint32_t remaining = count;
    while (remaining) {
        std::uint32_t step = std::min(remaining, chunk->size - offset);
        std::memcpy(chunk->data() + offset, source, step);
        source += step;
        remaining -= step;
        m_writeOffset += step;
        chunk = chunk->next;
        offset = 0;
    }
    return true;
}

void MemoryStream::recycleHead()
{
    Chunk* used = m_head;
    m_readOffset -= used->size;
    m_writeOffset -= used->size;
    if (used == m_tail)
        return;
    m_head = used->next;
    used->next = nullptr;
    m_tail->next = used;
    m_tail = used;
}

std::uint32_t MemoryStream::read(void* destination, std::uint32_t count, bool peek)
{
    count = std::min(count, available());
    auto* target = static_cast<char*>(destination);
    Chunk* chunk = m_head;
    std::uint32_t offset = m_readOffset;
    std::uint32_t remaining = count;
    while (remaining) {
        if (offset >= chunk->size) {
            offset -= chunk->size;
            if (peek) {
                chunk = chunk->next;
            } else {
                recycleHead();
                chunk = m_head;
            }
            continue;
        }
        std::uint32_t step = std::min(remaining, chunk->size - offset);
        std::memcpy(target, chunk->data() + offset, step);
        target += step;
        offset += step;
        remaining -= step;
        if (!peek)
            m_readOffset += step;
    }
    return count;
}

std::uint32_t MemoryStream::contiguous(const std::uint8_t*& bytes) const
{
    bytes = nullptr;
    if (atEnd())
        return 0;
    Chunk* chunk = m_head;
    std::uint32_t offset = m_readOffset;
    while (offset >= chunk->size) {
        offset -= chunk->size;
        chunk = chunk->next;
    }
    bytes = reinterpret_cast<const std::uint8_t*>(chunk->data()) + offset;
    return std::min(chunk->size - offset, available());
}

bool MemoryStream::consume(std::uint32_t count)
{
    if (count > available())
        return false;
    if (count == available()) {
        reset();
        return true;
    }
    m_readOffset += count;
    while (m_readOffset >= m_head->size)
        recycleHead();
    return true;
}

void MemoryStream::reset()
{
    m_readOffset = 0;
    m_writeOffset = 0;
    if (m_chunkBytes >= kKeepChunksBelow)
        freeChunks();
}

void MemoryStream::freeChunks()
{
    while (Chunk* chunk = m_head) {
        m_head = chunk->next;
        liveBytes.fetch_sub(chunk->size, std::memory_order_relaxed);
        systemFree(chunk);
    }
    m_tail = nullptr;
    m_chunkBytes = 0;
}

}  // namespace player
