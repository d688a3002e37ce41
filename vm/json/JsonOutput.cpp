#include "vm/json/JsonOutput.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

JsonOutput::~JsonOutput()
{
    release();
}

void JsonOutput::release()
{
    Chunk* chunk = first_;
    while (chunk) {
        Chunk* next = static_cast<Chunk*>(chunk->next);
        gc::GCHeap::systemFree(chunk);
        chunk = next;
    }
    first_ = last_ = nullptr;
    total_ = 0;
}

void JsonOutput::checkLimit(size_t length)
{
    if (uint64_t(total_) + length >= kLimit)
        gc::GCHeap::abortOutOfMemory();
}

void JsonOutput::addChunk()
{
    auto* chunk = static_cast<Chunk*>(gc::GCHeap::systemAlloc(sizeof(Chunk)));
    chunk->next = nullptr;
    chunk->used = 0;
    if (last_)
        last_->next = chunk;
    else
        first_ = chunk;
    last_ = chunk;
}

void JsonOutput::append(const void* bytes, size_t length)
{
    checkLimit(length);
    auto* from = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        if (!last_ || last_->used == kChunkData)
            addChunk();
        size_t count = kChunkData - last_->used;
        if (count > length)
            count = length;
        std::memcpy(last_->data + last_->used, from, count);
        last_->used += uint32_t(count);
        total_ += uint32_t(count);
        from += count;
        length -= count;
    }
}

String* JsonOutput::takeString(VMCore* core)
{
    if (first_ == last_) {
        String* text = first_ ? core->newStringUTF8(first_->data, int32_t(first_->used)) : core->emptyString();
        release();
        return text;
    }
    auto* joined = static_cast<uint8_t*>(gc::GCHeap::systemAlloc(total_));
    uint8_t* to = joined;
    for (Chunk* chunk = first_; chunk; chunk = static_cast<Chunk*>(chunk->next)) {
        std::memcpy(to, chunk->data, chunk->used);
        to += chunk->used;
    }
    uint32_t total = total_;
    release();
    String* text = core->newStringUTF8(joined, int32_t(total));
    gc::GCHeap::systemFree(joined);
    return text;
}

} // namespace vm
