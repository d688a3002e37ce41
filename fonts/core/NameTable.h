#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

// A "name" table read in place.
struct NameTable
{
    const uint8_t* bytes;
    uint32_t size;

    using RecordVisitor = int (*)(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
                                  const uint8_t* bytes, uint32_t length, void* context);

    static constexpr uint32_t kAnyNameId = 0xFFFF;

    // False with badFontData when the header or the records pass the end.
    bool readHeader(EngineError* error, uint32_t* count, uint32_t* storageOffset, const uint8_t** cursor) const;
    static void readWords(const uint8_t** cursor, uint16_t* words, uint32_t n);
    // The first record matching all four values; null without an error when none does.
    const uint8_t* find(EngineError* error, uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
                        uint32_t* length) const;
    // 0 when the visitor asked to stop, else 1.
    int forEachRecord(EngineError* error, uint32_t nameId, RecordVisitor visitor, void* context) const;
};

uint16_t macRomanToUnicode(uint8_t byte);
// Mac strings convert byte by byte, others are big-endian UTF-16; converts only when the capacity
// holds the whole string and returns the unit count either way.
uint32_t decodeNameString(const uint8_t* bytes, uint32_t length, bool macintosh, uint16_t* units, uint32_t capacity);

} // namespace fonts
