#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FontTable.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct CharMapSubtable;

// The "cmap" table's encoding records.
struct CharMap
{
    struct Record
    {
        uint32_t offset;
        uint16_t format;
    };

    EngineAllocator* allocator;
    FontTable* table; // owned
    uint32_t recordCount;
    Record* records;

    // Takes the table on success.
    static CharMap* create(EngineAllocator* allocator, EngineError* error, FontTable* table);
    static void destroy(CharMap* map);

    // The last record with this pair, or -1.
    int32_t findEncoding(EngineError* error, uint32_t platform, uint32_t encoding);
};

// The bytes of one subtable, mapped from the "cmap" table for the life of the face.
struct MappedSubtable
{
    EngineAllocator* allocator;
    TableBlock block;
    uint32_t length;
    uint32_t offset;
    FontTable* bytes; // reader over the block
    CharMap* owner;
};

// One mapped subtable with the hints that narrow its searches by code range.
struct CharMapSubtable : MappedSubtable
{
    uint32_t (*lookup)(CharMapSubtable* subtable, EngineError* error, uint32_t code);
    uint32_t count;
    uint32_t lowHint;
    uint32_t middleHint;

    // Null with the error recorded; null without an error for an empty subtable.
    static CharMapSubtable* create(CharMap* map, EngineError* error, int32_t recordIndex);
    static void destroy(CharMapSubtable* subtable);
    uint32_t glyphFor(EngineError* error, uint32_t code);
};

// A format 14 subtable: glyphs of variation sequences.
struct VariationSelectorMap : MappedSubtable
{
    // Null without an error when the record's subtable is not format 14.
    static VariationSelectorMap* create(CharMap* map, EngineError* error, int32_t recordIndex);
    static void destroy(VariationSelectorMap* map);
    // Default ranges offer the code's glyph in the ordinary subtable.
    uint32_t glyphFor(EngineError* error, CharMapSubtable* ordinary, uint32_t code, uint32_t selector);
};

} // namespace fonts
