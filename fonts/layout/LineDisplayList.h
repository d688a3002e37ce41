#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

class LineRenderer;
struct ElementArray;
struct EngineAllocator;

// A line's walk recorded once and replayed for drawing, measuring and hit testing: a byte stream
// of opcodes with a parallel stream of 64-bit operands; state is recorded only when it changes.
struct LineDisplayList
{
    enum Opcode : uint8_t {
        kEnd = 0,
        kFace = 1,
        kSize = 2,
        kY = 3,
        kRotation = 4,
        kClientArea = 5,
        kClusterLeft = 6,
        kClusterCentre = 7,
        kClusterRight = 8,
        kLeadingOffset = 9,
        kTrailingOffset = 10,
        kClusterFlags = 11,
        kGraphic = 12,
        kBeginEmbeddedRun = 13,
        kEndEmbeddedRun = 14,
        kCluster = 15,
        kSeparator = 16,
        kLigatureSeparator = 17,
        kWideGlyph = 18,
        kGlyphBase = 19, // + glyph id below 237
    };

    uint32_t callerRecord[2];
    EngineAllocator* allocator;
    uint8_t* opcodes;
    uint32_t opcodeCount, opcodeCapacity;
    uint64_t* operands;
    uint32_t operandCount, operandCapacity;
    uint32_t lineElements;

    // Null on failure (outOfMemory in the array's error cell).
    static LineDisplayList* build(ElementArray* array, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd,
                                  const uint32_t callerRecord[2]);
    static void replay(const LineDisplayList* list, LineRenderer* receiver);
    static void destroy(EngineAllocator* allocator, LineDisplayList* list);
};

} // namespace fonts
