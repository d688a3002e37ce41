#include "truetype/HintHarness.h"

#include "FontTestSupport.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fonts::testing {

const std::vector<uint8_t>& hintProgram(const std::string& name)
{
    static const std::map<std::string, std::vector<uint8_t>> programs = [] {
        std::map<std::string, std::vector<uint8_t>> all;
        std::ifstream in(fixturePath("truetype-programs.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key, hex;
            fields >> key >> hex;
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
            all[key] = bytes;
        }
        return all;
    }();
    auto found = programs.find(name);
    if (found == programs.end())
        throw std::runtime_error("no program " + name);
    return found->second;
}

ZoneStorage::ZoneStorage(int32_t points, int32_t contours)
    : x(size_t(points)), y(size_t(points)), originalX(size_t(points)), originalY(size_t(points)),
      designX(size_t(points)), designY(size_t(points)), onCurve(size_t(points)), touch(size_t(points)),
      starts(size_t(contours)), ends(size_t(contours))
{
    zone = HintZone{x.data(), y.data(), originalX.data(), originalY.data(), designX.data(), designY.data(),
                    onCurve.data(), starts.data(), ends.data(), touch.data(), 0, uint16_t(points)};
}

HintHarness::HintHarness(int32_t ppem, int32_t cvtEntries, int32_t glyphPoints)
    : stack(10240, -12345), storage(16), cvt(size_t(cvtEntries)), functions(128), instructions(8), twilight(4, 1),
      glyph(glyphPoints + kPhantomPointCount, 2)
{
    global.initialise();
    global.stack = stack.data();
    global.stackSize = int32_t(stack.size());
    global.storage = storage.data();
    global.cvt = cvt.data();
    global.functions = functions.data();
    global.instructions = instructions.data();
    global.limits.maxStorage = uint16_t(storage.size());
    global.limits.maxFunctionDefs = uint16_t(functions.size());
    global.limits.maxInstructionDefs = uint16_t(instructions.size());
    global.limits.maxContours = 2;
    global.limits.maxPoints = uint16_t(glyphPoints);
    global.limits.maxTwilightPoints = 4;
    global.cvtCount = uint16_t(cvtEntries);
    TrueTypeMatrix matrix = TrueTypeMatrix::identity();
    matrix.m[0][0] = matrix.m[1][1] = ppem << 16;
    global.setTransformation(false, matrix, 2048, 72 << 16, 1, 1, nullptr);
    global.setUnhintedScale(matrix, 2048);
    global.setDefaults(92682);
    global.working = global.defaults;
    twilight.zone.setSingleContour(4, 1);
    glyph.zone.contourStarts[0] = 0;
    glyph.zone.contourEnds[0] = int16_t(glyphPoints - 1);
    glyph.zone.contourCount = 1;
    glyph.zone.pointCount = uint16_t(glyphPoints + kPhantomPointCount);
    raster.flags = &flags;
}

void HintHarness::setRenderingMode7()
{
    raster.renderingMode = 7;
    raster.overscale = 8;
    raster.xFactor = 8;
    raster.yFactor = 1;
    raster.largestFactor = 8;
}

uint32_t HintHarness::run(HintProgramKind kind, const std::vector<uint8_t>& program)
{
    if (kind == kFontProgram) {
        fontProgram = program;
        global.programs[kFontProgram] = {fontProgram.data(), uint32_t(fontProgram.size())};
        return global.runFontProgram(&twilight.zone, &glyph.zone, raster);
    }
    if (kind == kControlValueProgram) {
        controlValueProgram = program;
        global.programs[kControlValueProgram] = {controlValueProgram.data(), uint32_t(controlValueProgram.size())};
        return global.runControlValueProgram(&twilight.zone, &glyph.zone, raster);
    }
    uint16_t scanType = 0, scanControl = 0;
    bool scanChanged = false;
    return global.runGlyphProgram(&twilight.zone, &glyph.zone, program.data(), program.data() + program.size(),
                                  &scanType, &scanControl, &scanChanged, raster);
}

uint32_t HintHarness::runWithFunctions(const std::vector<uint8_t>& definitions, const std::vector<uint8_t>& program)
{
    if (const uint32_t error = run(kFontProgram, definitions))
        return error;
    return run(kControlValueProgram, program);
}

} // namespace fonts::testing
