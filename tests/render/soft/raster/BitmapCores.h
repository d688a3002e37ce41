#pragma once

#include "codecs/BitmapSink.h"
#include "display/bitmap/SBitmapCore.h"

#include <cstring>
#include <memory>

namespace render::testing {

// A bitmap core with zeroed pixels of the format and size; format 3 takes the table.
inline std::unique_ptr<display::SBitmapCore> makeCore(int32_t format, int32_t width, int32_t height, bool hasAlpha,
                                                      const codecs::ColorTable* table = nullptr)
{
    auto core = std::make_unique<display::SBitmapCore>();
    core->createPixels(format, width, height, table, false, false);
    core->setHasAlpha(hasAlpha);
    return core;
}

// Writes one stored pixel (an index, a 5:5:5 word or a premultiplied word by the format).
inline void setCorePixel(display::SBitmapCore& core, int32_t x, int32_t y, uint32_t value)
{
    core.lockBits(true);
    uint8_t* row = core.pixels() + std::ptrdiff_t(y) * core.rowBytes();
    if (core.format() == display::SBitmapCore::Indexed8) {
        row[x] = uint8_t(value);
    } else if (core.format() == display::SBitmapCore::Rgb555) {
        const uint16_t v = uint16_t(value);
        std::memcpy(row + 2 * x, &v, 2);
    } else {
        std::memcpy(row + 4 * x, &value, 4);
    }
    core.unlockBits();
}

} // namespace render::testing
