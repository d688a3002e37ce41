#pragma once

#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/HintZone.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fonts::testing {

// The programs that make_truetype_fixtures.py assembles, by name.
const std::vector<uint8_t>& hintProgram(const std::string& name);

// Arrays of one zone, owned by the test.
struct ZoneStorage
{
    std::vector<int32_t> x, y, originalX, originalY, designX, designY;
    std::vector<uint8_t> onCurve, touch;
    std::vector<int16_t> starts, ends;
    HintZone zone{};

    ZoneStorage(int32_t points, int32_t contours);
};

// An interpreter instance at a given ppem with a glyph zone of one contour.
struct HintHarness
{
    explicit HintHarness(int32_t ppem = 12, int32_t cvtEntries = 10, int32_t glyphPoints = 4);

    // Runs `program` as the given kind; the result flags collect in `flags`.
    uint32_t run(HintProgramKind kind, const std::vector<uint8_t>& program);
    // Defines functions and instructions with `fontProgram`, then runs the control-value program.
    uint32_t runWithFunctions(const std::vector<uint8_t>& fontProgram, const std::vector<uint8_t>& program);
    // The first stack slot: what a program that pushes one value leaves.
    int32_t bottom() const { return stack[0]; }
    void setRenderingMode7();

    std::vector<int32_t> stack, storage, cvt;
    std::vector<HintFunctionDef> functions;
    std::vector<HintInstructionDef> instructions;
    ZoneStorage twilight, glyph;
    HintGlobalState global{};
    HintRasterInput raster;
    int32_t flags = 0;
    std::vector<uint8_t> fontProgram;
    std::vector<uint8_t> controlValueProgram;
};

} // namespace fonts::testing
