#pragma once

#include "display/Geometry.h"

namespace display {

// The two factors between stage units and device pixels and their product.
struct ScaleRecord {
    float factor0 = 1.0f;
    float factor1 = 1.0f;
    float product = 1.0f;
};

void scaleRecordInit(ScaleRecord& record);
// Index 0 or 1 and a value above 0; false when nothing changed.
bool scaleRecordSet(ScaleRecord& record, int32_t index, float value);
// Index 0..2; 0 beyond.
float scaleRecordGet(const ScaleRecord& record, int32_t index);
int32_t scaleRecordToDevice(const ScaleRecord& record, int32_t n);
int32_t scaleRecordFromDevice(const ScaleRecord& record, int32_t n);
SRECT scaleRecordRectFromDevice(const ScaleRecord& record, const SRECT& rect);
void scaleRecordCopy(ScaleRecord& to, const ScaleRecord& from);
bool scaleRecordDiffers(const ScaleRecord& a, const ScaleRecord& b);

} // namespace display
