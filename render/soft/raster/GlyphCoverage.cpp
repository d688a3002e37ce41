#include "render/soft/raster/GlyphCoverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace render {

namespace {

using CurveTable = std::array<uint8_t, 256>;

CurveTable glyphCurve(double exponent)
{
    CurveTable table{};
    for (int32_t i = 0; i < 256; ++i)
        table[std::size_t(i)] = uint8_t(std::lrint(255 * std::pow(i / 255.0, exponent)));
    return table;
}

// Exponents of the seven coverage curves, darkest first; class 3 is linear.
constexpr double glyphCurveExponents[7] = {1.45, 1.2, 1.0, 0.85, 0.72, 0.6, 0.5};

// Coverage and alpha as fractions of 256, so that full coverage of an opaque colour gives the colour exactly.
int32_t coverageScale256(uint32_t v)
{
    return int32_t(v + (v >> 7));
}

int32_t glyphChannel(uint32_t colour, int shift)
{
    return int32_t((colour >> shift) & 0xFF);
}

// One colour lane moved towards the glyph colour in linear light.
uint16_t gammaCoverageLane(int32_t lane, int32_t colourLane, int32_t alpha, uint32_t coverage)
{
    const uint8_t* toLinear = gammaToLinear();
    const int32_t over = alpha < 255 ? (colourLane + (((256 - alpha) * lane) >> 8)) & 0xFF : colourLane;
    const int32_t target = toLinear[over];
    const int32_t current = toLinear[std::clamp(lane, 0, 255)];
    int32_t step = (int32_t(coverage) * (target - current)) >> 8;
    step = (step & 0x1FF) >= 0x100 ? (step & 0x1FF) - 0x200 : (step & 0x1FF);
    return gammaFromLinear()[std::clamp(current + step, 0, 255)];
}

uint16_t plainCoverageLane(int32_t lane, int32_t colourLane, int32_t alpha, uint32_t coverage)
{
    const int32_t moved = lane + ((coverageScale256(coverage) * (colourLane - ((coverageScale256(uint32_t(alpha)) * lane) >> 8))) >> 8);
    return uint16_t(std::clamp(moved, 0, 255));
}

} // namespace

const uint8_t* gammaToLinear()
{
    static const CurveTable table = glyphCurve(1.8);
    return table.data();
}

const uint8_t* gammaFromLinear()
{
    static const CurveTable table = glyphCurve(1 / 1.8);
    return table.data();
}

const uint8_t* glyphCoverageCurve(int32_t colourClass)
{
    static const std::array<CurveTable, 7> curves = [] {
        std::array<CurveTable, 7> all{};
        for (std::size_t k = 0; k < 7; ++k)
            all[k] = glyphCurve(glyphCurveExponents[k]);
        return all;
    }();
    return curves[std::size_t(std::clamp(colourClass, 1, 7) - 1)].data();
}

int32_t textColourClass(uint32_t colour)
{
    const int32_t brightness = 3 * glyphChannel(colour, 16) + 6 * glyphChannel(colour, 8) + glyphChannel(colour, 0);
    if (brightness < 255)
        return 1;
    if (brightness < 765)
        return 2;
    if (brightness < 1275)
        return 3;
    if (brightness < 1530)
        return 4;
    if (brightness <= 1784)
        return 5;
    if (brightness < 2040)
        return 6;
    return 7;
}

void blendGreyCoverage(LanePixel& pixel, uint32_t colour, uint32_t coverage, bool gammaBlend, int32_t colourClass)
{
    if (coverage == 0)
        return;
    const int32_t alpha = glyphChannel(colour, 24);
    if (gammaBlend && pixel.a >= 255) {
        pixel.r = gammaCoverageLane(pixel.r, glyphChannel(colour, 16), alpha, coverage);
        pixel.g = gammaCoverageLane(pixel.g, glyphChannel(colour, 8), alpha, coverage);
        pixel.b = gammaCoverageLane(pixel.b, glyphChannel(colour, 0), alpha, coverage);
        return;
    }
    if (gammaBlend)
        coverage = glyphCoverageCurve(colourClass)[std::min(coverage, 255u)];
    pixel.a = plainCoverageLane(pixel.a, alpha, alpha, coverage);
    pixel.r = plainCoverageLane(pixel.r, glyphChannel(colour, 16), alpha, coverage);
    pixel.g = plainCoverageLane(pixel.g, glyphChannel(colour, 8), alpha, coverage);
    pixel.b = plainCoverageLane(pixel.b, glyphChannel(colour, 0), alpha, coverage);
}

void blendLcdCoverageRow(const uint32_t* entries, int32_t width, int32_t left, int32_t x0, int32_t x1, uint32_t colour,
            int32_t phase, bool gammaBlend, LanePixel* buffer)
{
    if (width <= 0 || x0 >= x1)
        return;
    // Skip entries expand into uncovered pixels, so that every column has its own coverage.
    std::vector<uint32_t> coverage(std::size_t(width), 0);
    for (int32_t i = 0; i < width;) {
        const uint32_t entry = entries[i];
        if (entry >> 24) {
            i += int32_t(entry >> 24) + 1;
            continue;
        }
        coverage[std::size_t(i++)] = entry;
    }
    auto at = [&](int32_t column) -> uint32_t {
        return column >= 0 && column < width ? coverage[std::size_t(column)] : 0;
    };
    const int32_t alpha = glyphChannel(colour, 24);
    const int32_t reach = phase == 1 || phase == 2 ? 1 : 0;
    const int32_t first = std::max(left, x0);
    const int32_t end = std::min(left + width + reach, x1);
    for (int32_t x = first; x < end; ++x) {
        const uint32_t own = at(x - left);
        const uint32_t previous = at(x - left - 1);
        uint32_t red = (own >> 16) & 0xFF, green = (own >> 8) & 0xFF, blue = own & 0xFF;
        if (phase == 1) {
            red = previous & 0xFF;
            green = (own >> 16) & 0xFF;
            blue = (own >> 8) & 0xFF;
        } else if (phase == 2) {
            red = (previous >> 8) & 0xFF;
            green = previous & 0xFF;
            blue = (own >> 16) & 0xFF;
        }
        LanePixel& pixel = buffer[x - x0];
        auto lane = [&](uint16_t value, int shift, uint32_t channelCoverage) {
            if (channelCoverage == 0)
                return value;
            return gammaBlend ? gammaCoverageLane(value, glyphChannel(colour, shift), alpha, channelCoverage)
                              : plainCoverageLane(value, glyphChannel(colour, shift), alpha, channelCoverage);
        };
        pixel.r = lane(pixel.r, 16, red);
        pixel.g = lane(pixel.g, 8, green);
        pixel.b = lane(pixel.b, 0, blue);
    }
}

} // namespace render
