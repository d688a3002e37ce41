#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FontKey.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;

// The PostScript name of a well-known family in a style, or null when the family has none (the
// family table is searched byte-wise and case-sensitively).
const char* lookupPostScriptName(const char* family, int bold, int italic);
// The table's answer, or the family itself.
const char* postScriptNameFor(const char* family, int bold, int italic);

// Rewrites font keys of well-known families to their PostScript names.
struct PostScriptNameMapper
{
    static constexpr int32_t kCapacity = 32;

    EngineAllocator* allocator;
    uint16_t buffer[kCapacity]; // the last mapped name

    static PostScriptNameMapper* create(EngineAllocator* allocator, EngineError* error);
    static void release(PostScriptNameMapper* mapper);
    // The mapped key (naming the mapper's buffer), or the key unchanged.
    FontKey mapKey(const FontKey& key);
};

} // namespace fonts
