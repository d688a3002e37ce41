#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontTable;

// The header of one face of an sfnt file or collection.
struct SfntHeader
{
    uint32_t fontCount;
    uint32_t faceIndex;
    uint32_t version;
    uint32_t directoryOffset;
    uint16_t tableCount;
    uint16_t reserved;
    uint32_t isCollection;
};

// Hands out the tables of one font file by tag. Memory and system fonts share this shape; their
// operations are the function pointers.
struct FontSource
{
    enum Kind : uint32_t { kMemory = 0, kSystem = 1 };

    uint32_t kind;
    const uint8_t* (*getTableData)(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag,
                                   uint32_t* length);
    int (*hasTable)(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag);
    uint32_t (*tableLength)(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag);
    FontTable* (*openTable)(EngineAllocator* allocator, EngineError* error, FontSource* source, uint32_t faceIndex,
                            uint32_t tag);
    void (*releaseCachedTables)(FontSource* source);
    void (*destroy)(FontSource* source);
    // Told when a reader maps (+1) or unmaps (-1) a block of a table, so that a purge keeps the
    // bytes such blocks point into. Null for sources whose bytes never move.
    void (*noteMappedBlocks)(FontSource* source, uint32_t faceIndex, uint32_t tag, int delta);
    EngineAllocator* allocator;
    // Memory kind: the caller's bytes, never copied.
    const uint8_t* data;
    uint32_t dataLength;
    uint32_t isCollection;

    // Reads only the header; the face index is chosen per table request.
    static FontSource* createFromMemory(EngineAllocator* allocator, EngineError* error, const uint8_t* bytes,
                                        uint32_t length, uint32_t kind, uint32_t* fontCount);
    // The openTable of every source kind: the reader for the face's table, or null without an error
    // when the table is absent.
    static FontTable* openTableReader(EngineAllocator* allocator, EngineError* error, FontSource* source,
                                      uint32_t faceIndex, uint32_t tag);
    // Memory kind only.
    static SfntHeader readSfntHeader(EngineError* error, const FontSource* source, uint32_t faceIndex);
};

// The last-resort font: one rectangle glyph for every character.
FontSource* createBuiltinFallbackFont(EngineAllocator* allocator, EngineError* error);

} // namespace fonts
