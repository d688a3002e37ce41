#include "vm/json/JsonOutput.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GCHeap.h"

#include <algorithm>
#include <cstring>

namespace vm {

namespace {
// ASCII text is taken as it stands; anything else is decoded as UTF-8.
String* decodeOutput(VMCore* core, const uint8_t* bytes, uint32_t length, bool ascii)
{
    if (ascii)
        return core->newStringLatin1(reinterpret_cast<const char*>(bytes), int32_t(length));
    return core->newStringUTF8(bytes, int32_t(length));
}
} // namespace

JsonOutput::~JsonOutput()
{
    release();
}

void JsonOutput::release()
{
    Chunk* chunk = first_;
    while (chunk) {
        Chunk* next = chunk->next;
        gc::GCHeap::systemFree(chunk);
        chunk = next;
    }
    first_ = last_ = nullptr;
    total_ = 0;
    bytesOred_ = 0;
}

void JsonOutput::checkLimit(size_t length)
{
    if (uint64_t(total_) + length >= kLimit)
        gc::GCHeap::abortOutOfMemory();
}

void JsonOutput::addChunk()
{
    uint32_t size = kFirstChunkSize;
    if (last_)
        size = std::min(2 * uint32_t(last_->capacity + sizeof(Chunk)), kLargestChunkSize);
    auto* chunk = static_cast<Chunk*>(gc::GCHeap::systemAlloc(size));
    chunk->next = nullptr;
    chunk->used = 0;
    chunk->capacity = size - uint32_t(sizeof(Chunk));
    if (last_)
        last_->next = chunk;
    else
        first_ = chunk;
    last_ = chunk;
}

void JsonOutput::appendPieces(const void* bytes, size_t length)
{
    checkLimit(length);
    auto* from = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        if (!last_ || last_->used == last_->capacity)
            addChunk();
        size_t count = last_->capacity - last_->used;
        if (count > length)
            count = length;
        std::memcpy(last_->data() + last_->used, from, count);
        uint8_t bits = 0;
        for (size_t i = 0; i < count; ++i)
            bits |= from[i];
        bytesOred_ |= bits;
        last_->used += uint32_t(count);
        total_ += uint32_t(count);
        from += count;
        length -= count;
    }
}

String* JsonOutput::takeString(VMCore* core)
{
    bool ascii = bytesOred_ < 0x80;
    if (first_ == last_) {
        String* text = first_ ? decodeOutput(core, first_->data(), first_->used, ascii) : core->emptyString();
        release();
        return text;
    }
    // ASCII chunks are joined straight into the string's own buffer: one copy of the text, not two.
    String* text = ascii ? String::createDynamic(core->collector(), nullptr, int32_t(total_), String::k8, true, 0) : nullptr;
    auto* joined = text ? const_cast<uint8_t*>(text->chars8()) : static_cast<uint8_t*>(gc::GCHeap::systemAlloc(total_));
    uint8_t* to = joined;
    for (Chunk* chunk = first_; chunk; chunk = chunk->next) {
        std::memcpy(to, chunk->data(), chunk->used);
        to += chunk->used;
    }
    uint32_t total = total_;
    release();
    if (text)
        return text;
    text = decodeOutput(core, joined, total, false);
    gc::GCHeap::systemFree(joined);
    return text;
}

} // namespace vm
