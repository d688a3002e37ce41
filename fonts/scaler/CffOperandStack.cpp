#include "fonts/scaler/CffOperandStack.h"

#include "fonts/scaler/ScalerMath.h"

namespace fonts {

namespace {

constexpr EngineModule kStackModule = EngineModule::cff;

} // namespace

int32_t CffOperandStack::toFixed(int32_t value, uint8_t type)
{
    switch (type) {
    case kInteger:
        return saturateToInt32(int64_t{value} * 65536);
    case kFraction:
        return (value + 8192) >> 14;
    default:
        return value;
    }
}

void CffOperandStack::push(int32_t value, Type type)
{
    if (depth >= kCapacity) {
        setEngineError(error, ErrorKind::indexOutOfRange, kStackModule, 1);
        return;
    }
    values[depth] = value;
    types[depth] = type;
    ++depth;
}

int32_t CffOperandStack::popFixed()
{
    if (depth == 0) {
        setEngineError(error, ErrorKind::indexOutOfRange, kStackModule, 2);
        return 0;
    }
    --depth;
    return toFixed(values[depth], types[depth]);
}

int32_t CffOperandStack::popFraction()
{
    if (depth == 0) {
        setEngineError(error, ErrorKind::indexOutOfRange, kStackModule, 3);
        return 0;
    }
    --depth;
    const int32_t v = values[depth];
    switch (types[depth]) {
    case kInteger:
        return saturateToInt32(int64_t{v} << 30);
    case kFixed:
        return saturateToInt32(int64_t{v} << 14);
    default:
        return v;
    }
}

int32_t CffOperandStack::popInteger()
{
    if (depth == 0 || types[depth - 1] != kInteger) {
        setEngineError(error, ErrorKind::indexOutOfRange, kStackModule, 4);
        return 0;
    }
    return values[--depth];
}

int32_t CffOperandStack::fixedAt(uint32_t i)
{
    if (i >= depth) {
        setEngineError(error, ErrorKind::indexOutOfRange, kStackModule, 5);
        return 0;
    }
    return toFixed(values[i], types[i]);
}

} // namespace fonts
