#include "vm/json/JsonOutput.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GCHeap.h"
#include "gc/SpinLock.h"

#include <algorithm>
#include <bit>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace vm {

namespace {

// Released chunks wait here for the next text, up to kRetainedBytes in all, one list per chunk
// size. Given back to the platform allocator, the memory of a long text is returned to the system
// and every page of the next one faults in afresh, which costs more than writing the text.
constexpr uint32_t kRetainedBytes = 1 << 20;
constexpr int kChunkSizes = std::countr_zero(JsonOutput::kLargestChunkSize / JsonOutput::kFirstChunkSize) + 1;

struct RetainedChunks {
    gc::SpinLock lock;
    void* lists[kChunkSizes] = {};
    uint32_t bytes = 0;
};

RetainedChunks& retainedChunks()
{
    static RetainedChunks retained;
    return retained;
}

int sizeIndex(uint32_t size)
{
    return std::countr_zero(size / JsonOutput::kFirstChunkSize);
}

void* takeRetainedChunk(uint32_t size)
{
    RetainedChunks& retained = retainedChunks();
    retained.lock.lock();
    void*& list = retained.lists[sizeIndex(size)];
    void* chunk = list;
    if (chunk) {
        list = *static_cast<void**>(chunk);
        retained.bytes -= size;
    }
    retained.lock.unlock();
    if (!chunk)
        return gc::GCHeap::systemAlloc(size);
    ASAN_UNPOISON_MEMORY_REGION(chunk, size);
    return chunk;
}

void giveBackChunk(void* chunk, uint32_t size)
{
    RetainedChunks& retained = retainedChunks();
    retained.lock.lock();
    bool keep = retained.bytes + size <= kRetainedBytes;
    if (keep) {
        void*& list = retained.lists[sizeIndex(size)];
        *static_cast<void**>(chunk) = list;
        list = chunk;
        retained.bytes += size;
        // A kept chunk is freed memory to the sanitizer, all but the link that holds it.
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(chunk) + sizeof(void*), size - sizeof(void*));
    }
    retained.lock.unlock();
    if (!keep)
        gc::GCHeap::systemFree(chunk);
}

// ASCII text is taken as it stands; anything else is decoded as UTF-8.
String* decodeOutput(VMCore* core, const uint8_t* bytes, uint32_t length, bool ascii)
{
    if (ascii)
        return core->newStringLatin1(reinterpret_cast<const char*>(bytes), int32_t(length));
    return core->newStringUTF8(bytes, int32_t(length));
}
} // namespace

JsonOutput::JsonOutput()
{
    addChunk();
}

JsonOutput::~JsonOutput()
{
    release();
}

void JsonOutput::release()
{
    Chunk* chunk = first_;
    while (chunk) {
        Chunk* next = chunk->next;
        giveBackChunk(chunk, chunk->capacity + uint32_t(sizeof(Chunk)));
        chunk = next;
    }
    first_ = last_ = nullptr;
    cursor_ = limit_ = nullptr;
    finished_ = 0;
    nonAscii_ = false;
}

void JsonOutput::closeChunk()
{
    if (!last_)
        return;
    last_->used = uint32_t(cursor_ - last_->data());
    finished_ += last_->used;
}

void JsonOutput::addChunk()
{
    uint32_t size = kFirstChunkSize;
    if (last_)
        size = std::min(2 * uint32_t(last_->capacity + sizeof(Chunk)), kLargestChunkSize);
    closeChunk();
    auto* chunk = static_cast<Chunk*>(takeRetainedChunk(size));
    chunk->next = nullptr;
    chunk->used = 0;
    chunk->capacity = size - uint32_t(sizeof(Chunk));
    if (last_)
        last_->next = chunk;
    else
        first_ = chunk;
    last_ = chunk;
    cursor_ = chunk->data();
    // The room stops short of the limit, so writes within it never need to check the total.
    limit_ = cursor_ + std::min(chunk->capacity, kLimit - 1 - finished_);
}

void JsonOutput::appendPieces(const void* bytes, size_t length)
{
    if (uint64_t(this->length()) + length >= kLimit)
        gc::GCHeap::abortOutOfMemory();
    auto* from = static_cast<const uint8_t*>(bytes);
    for (;;) {
        size_t count = std::min(length, size_t(limit_ - cursor_));
        if (count) {
            std::memcpy(cursor_, from, count);
            cursor_ += count;
        }
        from += count;
        length -= count;
        if (length == 0)
            return;
        addChunk();
    }
}

String* JsonOutput::takeString(VMCore* core)
{
    bool ascii = !nonAscii_;
    uint32_t total = length();
    closeChunk();
    if (first_ == last_) {
        String* text = first_ ? decodeOutput(core, first_->data(), first_->used, ascii) : core->emptyString();
        release();
        return text;
    }
    // ASCII chunks are joined straight into the string's own buffer: one copy of the text, not two.
    String* text = ascii ? String::createDynamic(core->collector(), nullptr, int32_t(total), String::k8, true, 0) : nullptr;
    auto* joined = text ? const_cast<uint8_t*>(text->chars8()) : static_cast<uint8_t*>(gc::GCHeap::systemAlloc(total));
    uint8_t* to = joined;
    for (Chunk* chunk = first_; chunk; chunk = chunk->next) {
        std::memcpy(to, chunk->data(), chunk->used);
        to += chunk->used;
    }
    release();
    if (text)
        return text;
    text = decodeOutput(core, joined, total, false);
    gc::GCHeap::systemFree(joined);
    return text;
}

} // namespace vm
