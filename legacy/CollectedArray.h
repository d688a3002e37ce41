#pragma once

#include <cstddef>
#include <cstdint>

namespace legacy {

// The element arrays of legacy objects (property slots, references, counted pointers and
// counted slots): a header with the count and the owner, then the elements, one of which lies
// inside the header so that an array of no elements still has room for one. The collector
// traces them in chunks of 250 elements so that one huge array does not stall a mark step.
class CollectedArray {
public:
    enum Kind : std::uint8_t { kSlots, kReferences, kCounted, kCountedSlots };
    static constexpr std::uint32_t kTraceChunk = 250;

    static std::size_t elementSize(Kind kind);
    static std::uint32_t countLimit(Kind kind);
    // The elements start cleared. A count beyond the kind's limit is a fatal allocation error.
    static CollectedArray* allocate(Kind kind, std::uint32_t count, void* owner);
    static void release(CollectedArray* array);

    Kind kind() const { return m_kind; }
    std::uint32_t count() const { return m_count; }
    std::uint32_t capacity() const { return m_count ? m_count : 1; }
    void* owner() const { return m_owner; }
    void* element(std::uint32_t index);

    using Visitor = void (*)(void* element, void* context);
    // Visits the elements of chunk k (k * 250 up to the next chunk or the end); true while
    // elements remain after it.
    bool traceChunk(std::uint32_t chunk, Visitor visit, void* context);

private:
    CollectedArray(Kind kind, std::uint32_t count, void* owner) : m_kind(kind), m_count(count), m_owner(owner) {}

    Kind m_kind;
    std::uint32_t m_count;
    void* m_owner;
    alignas(8) unsigned char m_elements[24];
};

// The size of a variable object of `fixedBytes` and `entries` 4-byte entries (at least one,
// inside the fixed part): false when it does not fit 32 bits.
bool variableObjectSize(std::uint32_t fixedBytes, std::uint32_t entries, std::uint32_t& size);

}  // namespace legacy
