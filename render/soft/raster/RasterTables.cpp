#include "render/soft/raster/RasterTables.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace render {

namespace {

RasterTables tables;
std::atomic<bool> tablesBuilt{false};
std::once_flag buildOnce;

void buildTables(int processorCount)
{
    tables.reciprocalTable[0] = 0;
    for (uint32_t i = 1; i < 256; ++i)
        tables.reciprocalTable[i] = 65280 / i;
    tables.curveStepTable[0] = 0;
    tables.curveStepTableFloat[0] = 0;
    for (int32_t i = 1; i < 513; ++i) {
        tables.curveStepTable[i] = (1 << 24) / i;
        tables.curveStepTableFloat[i] = 1.0f / float(i);
    }
    tables.expand5[0] = 0;
    for (int v = 1; v < 32; ++v)
        tables.expand5[v] = uint8_t(8 * v + 7);
    tables.expand5[12] = 95;
    tables.expand5[28] = 223;
    static constexpr uint8_t dither[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};
    std::copy(dither, dither + 16, tables.ditherMatrix);
    tables.rasterSlotCount = std::clamp(processorCount, 1, 15);
    tablesBuilt.store(true, std::memory_order_release);
}

} // namespace

const RasterTables& initRasterTables(int processorCount)
{
    std::call_once(buildOnce, buildTables, processorCount);
    return tables;
}

const RasterTables* rasterTablesIfBuilt()
{
    return tablesBuilt.load(std::memory_order_acquire) ? &tables : nullptr;
}

const RasterTables& rasterTables()
{
    return initRasterTables(15);
}

} // namespace render
