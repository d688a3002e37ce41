#include "legacy/CollectedArray.h"

#include "gc/GCHeap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace legacy {

std::size_t CollectedArray::elementSize(Kind kind)
{
    return kind == kSlots || kind == kCountedSlots ? 24 : 16;
}

std::uint32_t CollectedArray::countLimit(Kind kind)
{
    return kind == kSlots || kind == kCountedSlots ? 178956971u : 0x10000000u;
}

CollectedArray* CollectedArray::allocate(Kind kind, std::uint32_t count, void* owner)
{
    if (count > countLimit(kind))
        gc::GCHeap::abortObjectTooLarge();
    const std::size_t extra = count > 1 ? (count - 1) * elementSize(kind) : 0;
    const std::size_t size = offsetof(CollectedArray, m_elements) + elementSize(kind) + extra;
    void* memory = std::calloc(1, size < sizeof(CollectedArray) ? sizeof(CollectedArray) : size);
    if (!memory)
        gc::GCHeap::abortOutOfMemory();
    return new (memory) CollectedArray(kind, count, owner);
}

void CollectedArray::release(CollectedArray* array)
{
    if (!array)
        return;
    array->~CollectedArray();
    std::free(array);
}

void* CollectedArray::element(std::uint32_t index)
{
    return index < capacity() ? m_elements + static_cast<std::size_t>(index) * elementSize(m_kind) : nullptr;
}

bool CollectedArray::traceChunk(std::uint32_t chunk, Visitor visit, void* context)
{
    const std::uint64_t first = static_cast<std::uint64_t>(chunk) * kTraceChunk;
    const std::uint64_t end = first + kTraceChunk < m_count ? first + kTraceChunk : m_count;
    for (std::uint64_t i = first; i < end; ++i)
        visit(element(static_cast<std::uint32_t>(i)), context);
    return end < m_count;
}

bool variableObjectSize(std::uint32_t fixedBytes, std::uint32_t entries, std::uint32_t& size)
{
    if (entries == 0)
        return false;
    const std::uint64_t total = fixedBytes + 4ull * (entries - 1);
    if (total > 0xFFFFFFFFull)
        return false;
    size = static_cast<std::uint32_t>(total);
    return true;
}

}  // namespace legacy
