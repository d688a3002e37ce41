#pragma once

#include "gc/GCBlockHeader.h"

namespace gc {

// Starts the first page of a large object; the object follows 48 bytes in.
struct LargeObjectHeader : GCBlockHeader
{
    uint8_t markByte;
    uint8_t largeFlags;

    // kAwaitingRelease: dead and finalized, or waiting for its destructor to run after the
    // pause, then freed after the lazy finalization. kFinalizedLazily: allocated with
    // GC::kFinalizeLazily.
    enum LargeFlags : uint8_t { kBeingScanned = 1, kAwaitingRelease = 2, kFinalizedLazily = 4 };

    static constexpr uintptr_t kHeaderSize = 48;

    void* object() { return reinterpret_cast<char*>(this) + kHeaderSize; }
    uint32_t usableSize() const { return size; }
    LargeObjectHeader* nextObject() const { return static_cast<LargeObjectHeader*>(next); }
};

static_assert(sizeof(LargeObjectHeader) <= LargeObjectHeader::kHeaderSize, "header fits before the object");

} // namespace gc
