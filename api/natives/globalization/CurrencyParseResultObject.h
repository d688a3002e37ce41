#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// What CurrencyFormatter.parse found: the amount and the currency text beside it.
class CurrencyParseResultObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;
    ~CurrencyParseResultObject() override;

    void ctor(double value, vm::String* currencyString);
    double get_value() { return value_; }
    vm::String* get_currencyString() { return currencyString_; }

private:
    double value_ = 0;
    vm::String* currencyString_ = nullptr;
};

} // namespace api
