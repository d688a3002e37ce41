#pragma once

#include <cstdint>

namespace vm {

// Characters of a text to read a number from: 8-bit (Latin-1) or 16-bit.
struct NumberText {
    const void* chars = nullptr;
    int32_t length = 0;
    bool wide = false;

    static NumberText latin1(const char* text, int32_t length) { return {text, length, false}; }
    static NumberText utf16(const char16_t* units, int32_t length) { return {units, length, true}; }

    uint32_t at(int32_t i) const
    {
        return wide ? static_cast<const char16_t*>(chars)[i] : static_cast<const uint8_t*>(chars)[i];
    }
};

bool isNumberWhitespace(uint32_t c);

// ToNumber of a text. stopAtNumberEnd is bit 4 of the compatibility flags.
double stringToNumber(const NumberText& text, bool stopAtNumberEnd);

// The decimal reader: strict for ToNumber, non-strict for parseFloat and
// JSON. Answers success and the value.
bool parseDecimal(const NumberText& text, double& value, bool strict, bool stopAtNumberEnd);

// parseDecimal without its from_chars fast path: the reference it is checked against.
bool parseDecimalExact(const NumberText& text, double& value, bool strict, bool stopAtNumberEnd);

// The integer reader of parseInt (radix 0 picks 10 or, after "0x", 16);
// NaN on failure.
double parseRadixInteger(const NumberText& text, int radix, bool strict);

} // namespace vm
