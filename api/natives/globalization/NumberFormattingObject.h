#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace api {

namespace locale {
class NumberFormat;
}

// What NumberFormatter and CurrencyFormatter share: the formatter of their kind, its status
// word, and the attributes read and written by index.
class NumberFormattingObject : public vm::VMObject {
public:
    // Out of line: the formatter member's type is complete only there.
    NumberFormattingObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NumberFormattingObject() override;

    vm::String* get_lastOperationStatus();
    vm::String* get_requestedLocaleIDName();
    vm::String* get_actualLocaleIDName();

    int32_t get_fractionalDigits() { return attribute(0); }
    void set_fractionalDigits(int32_t value) { setAttribute(0, value); }
    bool get_useGrouping() { return attribute(1) != 0; }
    void set_useGrouping(bool value) { setAttribute(1, value); }
    uint32_t get_digitsType() { return uint32_t(attribute(2)); }
    void set_digitsType(uint32_t value) { setAttribute(2, int32_t(value)); }
    bool get_leadingZero() { return attribute(3) != 0; }
    void set_leadingZero(bool value) { setAttribute(3, value); }
    bool get_trailingZeros() { return attribute(4) != 0; }
    void set_trailingZeros(bool value) { setAttribute(4, value); }
    vm::String* get_groupingPattern();
    void set_groupingPattern(vm::String* value);
    vm::String* get_negativeSymbol() { return symbol(2); }
    void set_negativeSymbol(vm::String* value) { setSymbol(2, value); }

protected:
    void open(int32_t kind, vm::String* requestedLocaleIDName);
    int32_t attribute(int32_t index);
    void setAttribute(int32_t index, int32_t value);
    vm::String* symbol(int32_t index);
    void setSymbol(int32_t index, vm::String* value);
    // NaN prints as "NaN" without touching the status word.
    vm::String* formatDouble(double value, bool currencyCode);

    std::unique_ptr<locale::NumberFormat> format_;
    int32_t status_ = 0;
};

} // namespace api
