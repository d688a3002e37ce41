#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

// The typed operand stack of DICTs and charstrings: values keep the form they were written in and
// convert when popped, so that 2.30 fractions such as BlueScale keep their precision.
struct CffOperandStack
{
    enum Type : uint8_t {
        kFixed = 0,
        kFraction = 1,
        kInteger = 2,
    };
    static constexpr uint32_t kCapacity = 48;

    EngineError* error;
    uint32_t depth;
    int32_t values[kCapacity];
    uint8_t types[kCapacity];

    void init(EngineError* cell)
    {
        error = cell;
        depth = 0;
    }
    void clear() { depth = 0; }
    uint32_t count() const { return depth; }
    // A full stack records `indexOutOfRange` and drops the value.
    void push(int32_t value, Type type);
    // Underflow (and an integer pop of another type) records `indexOutOfRange` and yields 0.
    int32_t popFixed();
    int32_t popFraction();
    int32_t popInteger();
    // Entry i from the bottom as 16.16; a bad index records `indexOutOfRange` and yields 0.
    int32_t fixedAt(uint32_t i);

    static int32_t toFixed(int32_t value, uint8_t type);
};

} // namespace fonts
