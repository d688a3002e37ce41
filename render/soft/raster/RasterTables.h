#pragma once

#include <cstdint>

namespace render {

// Lookup tables every rasterizer thread reads; built once per process and never freed.
struct RasterTables {
    uint32_t reciprocalTable[256];
    int32_t curveStepTable[513];
    float curveStepTableFloat[513];
    // 5-bit channel to 8 bits (entries 12 and 28 are 95 and 223 on purpose).
    uint8_t expand5[32];
    uint8_t ditherMatrix[16];
    // Per-thread clone slots of every fill: min(processor count, 15).
    int32_t rasterSlotCount;
};

// Builds the tables on the first call; later calls return the same tables.
const RasterTables& initRasterTables(int processorCount);
// The tables once built; null before.
const RasterTables* rasterTablesIfBuilt();
const RasterTables& rasterTables();

} // namespace render
