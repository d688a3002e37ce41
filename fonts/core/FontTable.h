#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontSource;

// A window into a table, filled by FontTable::mapBlock.
struct TableBlock
{
    const uint8_t* bytes = nullptr;
    // In: the wanted length, or -1 for the rest of the table. Out: the mapped length.
    int64_t length = -1;
    uint32_t offset = 0;
    bool mapped = false;
};

// Bounds-checked big-endian reads of one table. A failed read yields 0 and leaves its error in the
// cell, so parsers read on and test the cell once.
struct FontTable
{
    EngineAllocator* allocator;
    FontSource* source; // null for a reader over memory
    uint32_t faceIndex;
    uint32_t tag;
    const uint8_t* data;
    int64_t dataLength; // -1 until known
    int32_t openBlocks;

    static FontTable* createOverMemory(EngineAllocator* allocator, EngineError* error, const uint8_t* bytes,
                                       uint32_t length);
    // Null reader does nothing.
    static void release(FontTable* table);

    uint32_t readUInt8(EngineError* error, uint32_t offset);
    int32_t readInt8(EngineError* error, uint32_t offset);
    uint32_t readUInt16(EngineError* error, uint32_t offset);
    int32_t readInt16(EngineError* error, uint32_t offset);
    uint32_t readUInt24(EngineError* error, uint32_t offset);
    uint32_t readUInt32(EngineError* error, uint32_t offset);
    int32_t readInt32(EngineError* error, uint32_t offset);

    void mapBlock(EngineError* error, TableBlock* block);
    void unmapBlock(TableBlock* block);
    // Drops fetched data of a reader with a source and no mapped block; the next access fetches it
    // again.
    void discardData();
    uint32_t length();

private:
    bool ensureData(EngineError* error);
    const uint8_t* bytesAt(EngineError* error, uint32_t offset, uint32_t width);
};

} // namespace fonts
