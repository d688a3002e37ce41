#include "api/natives/globalization/NumberParseResultObject.h"

namespace api {

void NumberParseResultObject::ctor(double value, int32_t startIndex, int32_t endIndex)
{
    value_ = value;
    startIndex_ = startIndex;
    endIndex_ = endIndex;
}

} // namespace api
