#include "vm/core/TextBuffer.h"

#include "vm/core/String.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

TextBuffer::TextBuffer(gc::GC* collector)
    : collector(collector)
{
}

TextBuffer::~TextBuffer()
{
    if (storage)
        gc::GC::freeObject(storage);
    storage = nullptr;
}

void TextBuffer::ensureRoom(size_t extra)
{
    if (storage && size_t(used) + extra < gc::blockHeaderOf(storage)->size)
        return;
    uint64_t size = (uint64_t(used) + extra) * 2 + 2;
    if (size > 0x7fffffffu)
        gc::GCHeap::abortObjectTooLarge();
    auto* grown = static_cast<char*>(collector->alloc(size_t(size), 0));
    if (storage) {
        std::memcpy(grown, storage, size_t(used) + 1);
        gc::GC::freeObject(storage);
    }
    gc::GC::writeBarrierNoContainer(&storage, grown);
}

void TextBuffer::write(const char* text, size_t length)
{
    ensureRoom(length);
    std::memcpy(storage + used, text, length);
    used += int32_t(length);
    storage[used] = 0;
}

} // namespace vm
