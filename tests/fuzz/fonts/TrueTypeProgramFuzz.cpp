#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// The input split in three at its first two 0xFF 0xFF pairs: font program, control-value program
// and glyph program, run over a small instance in monochrome and in the compatibility mode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<std::vector<uint8_t>> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFF && parts.size() < 3) {
            parts.emplace_back();
            ++i;
            continue;
        }
        parts.back().push_back(data[i]);
    }
    parts.resize(3);

    constexpr int32_t kPoints = 12 + fonts::kPhantomPointCount;
    constexpr int32_t kTwilight = 8;
    struct Arrays
    {
        std::vector<int32_t> coordinates;
        std::vector<uint8_t> flags;
        std::vector<int16_t> contours;
        fonts::HintZone zone{};
        Arrays(int32_t points, int32_t contourCount)
            : coordinates(size_t(points) * 6), flags(size_t(points) * 2), contours(size_t(contourCount) * 2)
        {
            int32_t* c = coordinates.data();
            zone = fonts::HintZone{c, c + points, c + 2 * points, c + 3 * points, c + 4 * points, c + 5 * points,
                                   flags.data(), contours.data(), contours.data() + contourCount,
                                   flags.data() + points, 0, uint16_t(points)};
        }
    };
    for (int32_t mode : {0, 7}) {
        Arrays twilight(kTwilight, 1), glyph(kPoints, 2);
        twilight.zone.setSingleContour(kTwilight, 1);
        glyph.zone.contourCount = 2;
        glyph.zone.contourStarts[0] = 0;
        glyph.zone.contourEnds[0] = 5;
        glyph.zone.contourStarts[1] = 6;
        glyph.zone.contourEnds[1] = 11;
        glyph.zone.pointCount = kPoints;
        for (int32_t i = 0; i < kPoints; ++i) {
            glyph.zone.designX[i] = (i * 37) % 500;
            glyph.zone.designY[i] = (i * 91) % 700;
            glyph.zone.x[i] = glyph.zone.originalX[i] = glyph.zone.designX[i] * 3 / 4;
            glyph.zone.y[i] = glyph.zone.originalY[i] = glyph.zone.designY[i] * 3 / 4;
        }
        std::vector<int32_t> stack(64), storage(16), cvt(12, 40);
        std::vector<fonts::HintFunctionDef> functions(16);
        std::vector<fonts::HintInstructionDef> instructions(4);
        fonts::HintGlobalState global{};
        global.initialise();
        global.stack = stack.data();
        global.stackSize = int32_t(stack.size());
        global.storage = storage.data();
        global.cvt = cvt.data();
        global.cvtCount = uint16_t(cvt.size());
        global.functions = functions.data();
        global.instructions = instructions.data();
        global.limits.maxStorage = uint16_t(storage.size());
        global.limits.maxFunctionDefs = uint16_t(functions.size());
        global.limits.maxInstructionDefs = uint16_t(instructions.size());
        global.limits.maxContours = 2;
        global.limits.maxPoints = 12;
        global.limits.maxTwilightPoints = kTwilight;
        fonts::TrueTypeMatrix matrix = fonts::TrueTypeMatrix::identity();
        matrix.m[0][0] = 11 << 16;
        matrix.m[1][1] = 13 << 16;
        global.setTransformation(false, matrix, 1000, 72 << 16, 1, 1, nullptr);
        global.setUnhintedScale(matrix, 1000);
        global.programs[fonts::kFontProgram] = {parts[0].data(), uint32_t(parts[0].size())};
        global.programs[fonts::kControlValueProgram] = {parts[1].data(), uint32_t(parts[1].size())};
        int32_t flags = 0;
        fonts::HintRasterInput raster;
        raster.renderingMode = mode;
        raster.flags = &flags;
        raster.xFactor = raster.overscale = raster.largestFactor = mode == 7 ? 8 : 1;
        global.runFontProgram(&twilight.zone, &glyph.zone, raster);
        global.setDefaults(92682);
        global.runControlValueProgram(&twilight.zone, &glyph.zone, raster);
        uint16_t scanType = 0, scanControl = 0;
        bool changed = false;
        global.runGlyphProgram(&twilight.zone, &glyph.zone, parts[2].data(), parts[2].data() + parts[2].size(),
                               &scanType, &scanControl, &changed, raster);
    }
    return 0;
}
