#pragma once

#include "api/natives/globalization/NumberFormattingObject.h"

namespace api {

// Formats and parses currency amounts by a locale's conventions.
class CurrencyFormatterObject : public NumberFormattingObject {
public:
    using NumberFormattingObject::NumberFormattingObject;

    void ctor(vm::String* requestedLocaleIDName);
    uint32_t get_negativeCurrencyFormat() { return uint32_t(attribute(6)); }
    void set_negativeCurrencyFormat(uint32_t value) { setAttribute(6, int32_t(value)); }
    uint32_t get_positiveCurrencyFormat() { return uint32_t(attribute(7)); }
    void set_positiveCurrencyFormat(uint32_t value) { setAttribute(7, int32_t(value)); }
    vm::String* get_decimalSeparator() { return symbol(5); }
    void set_decimalSeparator(vm::String* value) { setSymbol(5, value); }
    vm::String* get_groupingSeparator() { return symbol(6); }
    void set_groupingSeparator(vm::String* value) { setSymbol(6, value); }
    vm::String* get_currencyISOCode() { return symbol(3); }
    vm::String* get_currencySymbol() { return symbol(4); }

    // The amount with the currency symbol, or with the ISO code in its place.
    vm::String* formatImplementation(double value, bool withCurrencySymbol) { return formatDouble(value, !withCurrencySymbol); }
    // The symbol is set only when the formatter took the ISO code.
    void setCurrency(vm::String* currencyISOCode, vm::String* currencySymbol);
    bool formattingWithCurrencySymbolIsSafe(vm::String* requestedISOCode);
    vm::VMObject* parse(vm::String* inputString);
};

} // namespace api
