#pragma once

#include "api/natives/globalization/NumberFormattingObject.h"

namespace api {

// Formats and parses plain numbers by a locale's conventions.
class NumberFormatterObject : public NumberFormattingObject {
public:
    using NumberFormattingObject::NumberFormattingObject;

    void ctor(vm::String* requestedLocaleIDName);
    uint32_t get_negativeNumberFormat() { return uint32_t(attribute(5)); }
    void set_negativeNumberFormat(uint32_t value) { setAttribute(5, int32_t(value)); }
    vm::String* get_decimalSeparator() { return symbol(0); }
    void set_decimalSeparator(vm::String* value) { setSymbol(0, value); }
    vm::String* get_groupingSeparator() { return symbol(1); }
    void set_groupingSeparator(vm::String* value) { setSymbol(1, value); }

    vm::String* formatInt(int32_t value) { return formatInteger(value); }
    vm::String* formatUint(uint32_t value) { return formatInteger(value); }
    vm::String* formatNumber(double value) { return formatDouble(value, false); }
    // The first number inside the text, with where it starts and ends.
    vm::VMObject* parse(vm::String* parseString);
    // The number the whole text spells, else NaN with "parseError".
    double parseNumber(vm::String* parseString);

private:
    vm::String* formatInteger(int64_t value);
};

} // namespace api
