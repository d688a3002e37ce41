#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// What NumberFormatter.parse found: the number and where its text starts and ends.
class NumberParseResultObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;

    void ctor(double value, int32_t startIndex, int32_t endIndex);
    double get_value() { return value_; }
    int32_t get_startIndex() { return startIndex_; }
    int32_t get_endIndex() { return endIndex_; }

private:
    double value_ = 0;
    int32_t startIndex_ = 0;
    int32_t endIndex_ = 0;
};

} // namespace api
