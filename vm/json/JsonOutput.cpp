#include "vm/json/JsonOutput.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GCHeap.h"

#include <algorithm>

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
        gc::GCHeap::systemFree(chunk);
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
    auto* chunk = static_cast<Chunk*>(gc::GCHeap::systemAlloc(size));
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
