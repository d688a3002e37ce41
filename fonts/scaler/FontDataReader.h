#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct FontTable;

// A big-endian cursor over one table. Bounds are the table's business: a read past its end
// records `truncatedData` in the cell and yields 0.
struct FontDataReader
{
    FontTable* table;
    EngineError* error;
    uint64_t positionValue;

    void setPosition(uint64_t position) { positionValue = position; }
    void advance(uint64_t n) { positionValue += n; }
    uint64_t position() const { return positionValue; }
    uint32_t readByte();
    uint32_t readUInt16();
    uint32_t readUInt32();
    // n bytes (0..4) as one big-endian value; n = 0 reads nothing and yields 0.
    uint32_t readOffset(uint32_t n);
};

} // namespace fonts
