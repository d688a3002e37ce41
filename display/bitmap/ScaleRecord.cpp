#include "display/bitmap/ScaleRecord.h"

#include <cmath>

namespace display {

namespace {

// Nearest, saturating at the ends of the 32-bit range.
int32_t roundScaled(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int32_t(std::lround(v));
}

} // namespace

void scaleRecordInit(ScaleRecord& record)
{
    record = ScaleRecord();
}

bool scaleRecordSet(ScaleRecord& record, int32_t index, float value)
{
    if ((index != 0 && index != 1) || !(value > 0.0f))
        return false;
    float& factor = index == 0 ? record.factor0 : record.factor1;
    if (factor == value)
        return false;
    factor = value;
    record.product = record.factor0 * record.factor1;
    return true;
}

float scaleRecordGet(const ScaleRecord& record, int32_t index)
{
    switch (index) {
    case 0: return record.factor0;
    case 1: return record.factor1;
    case 2: return record.product;
    default: return 0.0f;
    }
}

int32_t scaleRecordToDevice(const ScaleRecord& record, int32_t n)
{
    return roundScaled(double(n) * double(record.product));
}

int32_t scaleRecordFromDevice(const ScaleRecord& record, int32_t n)
{
    return roundScaled(double(n) / double(record.product));
}

SRECT scaleRecordRectFromDevice(const ScaleRecord& record, const SRECT& rect)
{
    SRECT out;
    out.xmin = scaleRecordFromDevice(record, rect.xmin);
    out.xmax = scaleRecordFromDevice(record, rect.xmax);
    out.ymin = scaleRecordFromDevice(record, rect.ymin);
    out.ymax = scaleRecordFromDevice(record, rect.ymax);
    return out;
}

void scaleRecordCopy(ScaleRecord& to, const ScaleRecord& from)
{
    to = from;
}

bool scaleRecordDiffers(const ScaleRecord& a, const ScaleRecord& b)
{
    return a.factor0 != b.factor0 || a.factor1 != b.factor1;
}

} // namespace display
