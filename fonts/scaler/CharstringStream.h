#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FontTable.h"

#include <cstdint>

namespace fonts {

// One charstring or subroutine, read in place from the mapped font data.
struct CharstringStream
{
    FontTable* table;
    EngineError* error;
    TableBlock block;
    uint32_t offset;
    uint32_t length;
    const uint8_t* start;
    const uint8_t* current;
    const uint8_t* end;

    bool open(EngineError* error, FontTable* table, uint32_t offset, uint32_t length);
    void close();
    // At the end: `badFontData` and 0.
    uint32_t readByte();
    bool atEnd() const { return current >= end; }
};

} // namespace fonts
