#include "render/soft/text/GlyphZones.h"

#include "render/soft/text/GlyphImage.h"
#include "render/soft/text/SaturatingInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace render {

namespace {

struct ZoneClass {
    uint16_t first;
    uint16_t last;
    uint8_t stems;
    uint8_t edges;
    bool marked;
};

// How many vertical stems and horizontal edges a character's glyph is searched for, and whether it is
// of the marked kind (capitals, figures, signs and the other scripts), whose defaults differ.
constexpr ZoneClass zoneClasses[] = {
    {33, 33, 1, 0, true}, {34, 34, 2, 1, true}, {35, 35, 0, 2, true}, {36, 36, 1, 0, true}, {37, 37, 2, 0, true},
    {38, 39, 0, 0, true}, {40, 42, 1, 0, true}, {43, 43, 1, 1, true}, {44, 44, 1, 0, true}, {45, 45, 0, 1, true},
    {46, 46, 1, 0, true}, {47, 47, 0, 0, true}, {48, 48, 2, 0, true}, {49, 49, 1, 0, true}, {50, 51, 0, 0, true},
    {52, 53, 1, 0, true}, {54, 57, 0, 0, true}, {58, 59, 1, 2, true}, {60, 60, 0, 0, true}, {61, 61, 0, 2, true},
    {62, 62, 0, 0, true}, {63, 64, 1, 0, true}, {65, 65, 0, 0, true}, {66, 66, 2, 0, true}, {67, 67, 1, 0, true},
    {68, 68, 2, 0, true}, {69, 71, 1, 0, true}, {72, 72, 2, 0, true}, {73, 75, 1, 0, true}, {76, 76, 0, 0, true},
    {77, 79, 2, 0, true}, {80, 80, 1, 0, true}, {81, 81, 2, 0, true}, {82, 82, 1, 0, true}, {83, 83, 0, 0, true},
    {84, 84, 1, 0, true}, {85, 85, 2, 0, true}, {86, 88, 0, 0, true}, {89, 89, 1, 0, true}, {90, 90, 0, 0, true},
    {91, 91, 1, 0, true}, {92, 92, 0, 0, true}, {93, 93, 1, 0, true}, {94, 95, 0, 1, true}, {96, 96, 1, 1, true},
    {97, 103, 1, 0, false}, {104, 104, 2, 0, false}, {105, 107, 1, 0, false}, {108, 108, 0, 0, false},
    {109, 109, 3, 0, false}, {110, 111, 2, 0, false}, {112, 114, 1, 0, false}, {115, 115, 0, 0, false},
    {116, 116, 1, 0, false}, {117, 117, 2, 0, false}, {118, 122, 0, 0, false}, {123, 125, 1, 0, true},
    {126, 126, 0, 1, true}, {161, 161, 1, 0, true}, {162, 162, 1, 0, false}, {163, 163, 1, 0, true},
    {164, 164, 2, 0, true}, {165, 166, 1, 0, true}, {167, 167, 2, 0, true}, {168, 168, 2, 1, true},
    {169, 169, 1, 0, true}, {170, 171, 0, 0, true}, {172, 172, 1, 1, true}, {173, 173, 0, 1, true},
    {174, 174, 1, 0, true}, {175, 175, 0, 1, true}, {176, 176, 0, 0, true}, {177, 177, 1, 2, true},
    {178, 179, 0, 0, true}, {180, 180, 1, 0, true}, {181, 181, 2, 0, false}, {182, 182, 1, 0, true},
    {183, 183, 1, 1, true}, {184, 184, 0, 0, true}, {185, 185, 1, 0, true}, {186, 190, 0, 0, true},
    {191, 191, 1, 0, true}, {192, 197, 0, 0, true}, {198, 207, 1, 0, true}, {208, 214, 2, 0, true},
    {215, 215, 0, 0, true}, {216, 220, 2, 0, true}, {221, 221, 1, 0, true}, {222, 222, 1, 0, false},
    {223, 223, 2, 0, true}, {224, 229, 1, 0, false}, {230, 230, 2, 0, false}, {231, 240, 1, 0, false},
    {241, 246, 2, 0, false}, {247, 247, 1, 1, true}, {248, 252, 2, 0, false}, {253, 254, 1, 0, false},
    {255, 255, 0, 0, false}, {256, 256, 0, 0, true}, {257, 257, 1, 0, false}, {258, 258, 0, 0, true},
    {259, 259, 1, 0, false}, {260, 260, 0, 0, true}, {261, 261, 1, 0, false}, {262, 262, 1, 0, true},
    {263, 263, 1, 0, false}, {264, 264, 1, 0, true}, {265, 265, 1, 0, false}, {266, 266, 1, 0, true},
    {267, 267, 1, 0, false}, {268, 268, 1, 0, true}, {269, 269, 1, 0, false}, {270, 270, 2, 0, true},
    {271, 271, 1, 0, false}, {272, 272, 2, 0, true}, {273, 273, 1, 0, false}, {274, 274, 1, 0, true},
    {275, 275, 1, 0, false}, {276, 276, 1, 0, true}, {277, 277, 1, 0, false}, {278, 278, 1, 0, true},
    {279, 279, 1, 0, false}, {280, 280, 1, 0, true}, {281, 281, 1, 0, false}, {282, 282, 1, 0, true},
    {283, 283, 1, 0, false}, {284, 284, 1, 0, true}, {285, 285, 1, 0, false}, {286, 286, 1, 0, true},
    {287, 287, 1, 0, false}, {288, 288, 1, 0, true}, {289, 289, 1, 0, false}, {290, 290, 1, 0, true},
    {291, 291, 1, 0, false}, {292, 292, 2, 0, true}, {293, 293, 2, 0, false}, {294, 294, 2, 0, true},
    {295, 295, 2, 0, false}, {296, 296, 1, 0, true}, {297, 297, 1, 0, false}, {298, 298, 1, 0, true},
    {299, 299, 1, 0, false}, {300, 300, 1, 0, true}, {301, 301, 1, 0, false}, {302, 302, 1, 0, true},
    {303, 303, 1, 0, false}, {304, 304, 1, 0, true}, {305, 305, 1, 0, false}, {306, 306, 2, 0, true},
    {307, 307, 2, 0, false}, {308, 308, 1, 0, true}, {309, 309, 1, 0, false}, {310, 310, 1, 0, true},
    {311, 312, 1, 0, false}, {313, 313, 1, 0, true}, {314, 314, 1, 0, false}, {315, 315, 1, 0, true},
    {316, 316, 1, 0, false}, {317, 317, 1, 0, true}, {318, 318, 1, 0, false}, {319, 319, 1, 0, true},
    {320, 320, 1, 0, false}, {321, 321, 1, 0, true}, {322, 322, 1, 0, false}, {323, 323, 2, 0, true},
    {324, 324, 2, 0, false}, {325, 325, 2, 0, true}, {326, 326, 2, 0, false}, {327, 327, 2, 0, true},
    {328, 329, 2, 0, false}, {330, 330, 2, 0, true}, {331, 331, 2, 0, false}, {332, 332, 2, 0, true},
    {333, 333, 2, 0, false}, {334, 334, 2, 0, true}, {335, 335, 2, 0, false}, {336, 336, 2, 0, true},
    {337, 337, 2, 0, false}, {338, 338, 2, 0, true}, {339, 339, 2, 0, false}, {340, 340, 1, 0, true},
    {341, 341, 1, 0, false}, {342, 342, 1, 0, true}, {343, 343, 1, 0, false}, {344, 344, 1, 0, true},
    {345, 345, 1, 0, false}, {346, 346, 0, 0, true}, {347, 347, 0, 0, false}, {348, 348, 0, 0, true},
    {349, 349, 0, 0, false}, {350, 350, 0, 0, true}, {351, 351, 0, 0, false}, {352, 352, 0, 0, true},
    {353, 353, 0, 0, false}, {354, 354, 1, 0, true}, {355, 355, 1, 0, false}, {356, 356, 1, 0, true},
    {357, 357, 1, 0, false}, {358, 358, 1, 0, true}, {359, 359, 1, 0, false}, {360, 360, 2, 0, true},
    {361, 361, 2, 0, false}, {362, 362, 2, 0, true}, {363, 363, 2, 0, false}, {364, 364, 2, 0, true},
    {365, 365, 2, 0, false}, {366, 366, 2, 0, true}, {367, 367, 2, 0, false}, {368, 368, 2, 0, true},
    {369, 369, 2, 0, false}, {370, 370, 2, 0, true}, {371, 371, 2, 0, false}, {372, 372, 0, 0, true},
    {373, 373, 0, 0, false}, {374, 374, 1, 0, true}, {375, 375, 0, 0, false}, {376, 376, 1, 0, true},
    {377, 377, 0, 0, true}, {378, 378, 0, 0, false}, {379, 379, 0, 0, true}, {380, 380, 0, 0, false},
    {381, 381, 0, 0, true}, {382, 382, 0, 0, false}, {383, 383, 1, 0, false}, {399, 399, 1, 0, true},
    {402, 402, 1, 0, false}, {416, 416, 2, 0, true}, {417, 417, 2, 0, false}, {431, 431, 2, 0, true},
    {432, 432, 2, 0, false}, {461, 461, 0, 0, true}, {462, 462, 1, 0, false}, {463, 463, 1, 0, true},
    {464, 464, 1, 0, false}, {465, 465, 2, 0, true}, {466, 466, 2, 0, false}, {467, 467, 2, 0, true},
    {468, 468, 2, 0, false}, {469, 469, 2, 0, true}, {470, 470, 2, 0, false}, {471, 471, 2, 0, true},
    {472, 472, 2, 0, false}, {473, 473, 2, 0, true}, {474, 474, 2, 0, false}, {475, 475, 2, 0, true},
    {476, 476, 2, 0, false}, {506, 506, 0, 0, true}, {507, 507, 1, 0, false}, {508, 508, 1, 0, true},
    {509, 509, 2, 0, false}, {510, 510, 2, 0, true}, {511, 511, 2, 0, false}, {1488, 1524, 2, 0, true},
    {1536, 1791, 1, 0, true}, {1872, 1919, 1, 0, true}, {2304, 2431, 2, 0, true}, {3585, 3632, 2, 0, true},
    {3634, 3635, 2, 0, true}, {3648, 3654, 2, 0, true}, {3663, 3675, 2, 0, true}, {64287, 64335, 2, 0, true},
    {64336, 65023, 1, 0, true}, {65136, 65279, 1, 0, true},
};

ZoneClass zoneClassOf(uint32_t code)
{
    const ZoneClass* end = std::end(zoneClasses);
    const ZoneClass* found = std::upper_bound(std::begin(zoneClasses), end, code,
                                              [](uint32_t c, const ZoneClass& entry) { return c < entry.first; });
    if (found != std::begin(zoneClasses) && code <= (found - 1)->last)
        return *(found - 1);
    return {0, 0, 0, 0, true};
}

bool inRanges(uint32_t code, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    for (const auto& [first, last] : ranges) {
        if (code >= first && code <= last)
            return true;
    }
    return false;
}

bool isArabic(uint32_t c) { return inRanges(c, {{0x600, 0x6FF}, {0x750, 0x77F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}); }
bool isDevanagari(uint32_t c) { return c >= 0x900 && c <= 0x97F; }
bool isHebrew(uint32_t c) { return inRanges(c, {{0x5D0, 0x5F4}, {0xFB1F, 0xFB4F}}); }
bool isThai(uint32_t c) { return c >= 0xE01 && c <= 0xE5B; }

void storeLittle16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

uint16_t loadLittle16(const uint8_t* in)
{
    return uint16_t(in[0] | in[1] << 8);
}

constexpr float edgeThreshold = 0.04f;
constexpr float peakSpacing = 0.13f;
constexpr float minimumZone = 0.13f;

struct ReferenceMeasure {
    float FontZones::*field;
    uint32_t code;
    int32_t axis;
    int32_t wanted;
    float FontZones::*base;
};

// The font-wide values measured on reference glyphs; heights are measured above their script's base.
constexpr ReferenceMeasure referenceMeasures[] = {
    {&FontZones::lowerStemX, 'l', 0, 1, nullptr},
    {&FontZones::upperStemX, 'L', 0, 1, nullptr},
    {&FontZones::xHeight, 'z', 1, 2, &FontZones::latinBase},
    {&FontZones::capHeight, 'Z', 1, 2, &FontZones::latinBase},
    {&FontZones::devanagariHeight, 0x915, 1, 1, &FontZones::devanagariBase},
    {&FontZones::hebrewHeight, 0x5D3, 1, 1, &FontZones::hebrewBase},
    {&FontZones::thaiHeight, 0xE1E, 1, 1, &FontZones::thaiBase},
};

} // namespace

bool encodeFloat16(float value, uint16_t& bits)
{
    bits = 0;
    if (value == 0)
        return true;
    if (!std::isfinite(value))
        return false;
    int32_t exponent = 0;
    const float fraction = std::frexp(value, &exponent);
    const int32_t e = exponent + 16;
    if (e < 0)
        return true;
    if (e > 31)
        return false;
    const uint32_t mantissa = uint32_t(std::fabs(fraction) * 1024) & 0x3FF;
    bits = uint16_t((value < 0 ? 0x8000u : 0u) | uint32_t(e) << 10 | mantissa);
    return true;
}

float decodeFloat16(uint16_t bits)
{
    const float magnitude = std::ldexp(float(bits & 0x3FF) / 1024, int32_t((bits >> 10) & 0x1F) - 16);
    return bits & 0x8000 ? -magnitude : magnitude;
}

void packGlyphZones(const NormalizedOutline& outline, GlyphOutlineRecord& record)
{
    const float values[] = {outline.zoneX, outline.zoneY, outline.zoneXRange, outline.zoneYRange};
    for (int32_t i = 0; i < 4; ++i) {
        uint16_t bits = 0;
        if (!encodeFloat16(values[i], bits))
            bits = 0;
        storeLittle16(record.packedZones + 2 * i, bits);
    }
    for (int32_t i = 0; i < 4; ++i)
        record.packedZones[8 + i] = uint8_t(outline.zoneFlags >> (8 * i));
}

void unpackGlyphZones(const GlyphOutlineRecord& record, NormalizedOutline& outline)
{
    const uint8_t* packed = record.packedZones;
    outline.zoneFlags = uint32_t(packed[8]) | uint32_t(packed[9]) << 8 | uint32_t(packed[10]) << 16 | uint32_t(packed[11]) << 24;
    outline.zoneXRange = 0;
    outline.zoneYRange = 0;
    if (outline.zoneFlags & xZonePresent) {
        outline.zoneX = decodeFloat16(loadLittle16(packed));
        outline.zoneXRange = decodeFloat16(loadLittle16(packed + 4));
    }
    if (outline.zoneFlags & yZonePresent) {
        outline.zoneY = decodeFloat16(loadLittle16(packed + 2));
        outline.zoneYRange = decodeFloat16(loadLittle16(packed + 6));
    }
}

NormalizedOutline normalizeOutline(const GlyphOutlineRecord& record)
{
    NormalizedOutline outline;
    const bool stroked = record.kind == GlyphOutlineRecord::stroked;
    const float grow = stroked ? record.strokeWidth / 2 : 0;
    const float minX = record.minX - grow, minY = record.minY - grow;
    const float width = record.maxX + grow - minX;
    const float height = record.maxY + grow - minY;
    const float largest = std::max(width, height);
    const float frame = largest == 0 ? 1.4f : 1.4f * largest;
    const float s = 1 / frame;
    outline.carried = record.carried;
    outline.scale = s;
    outline.scaledUnit = s * record.unitSize;
    outline.kind = record.kind;
    outline.offsetX = s * ((frame - width) / 2 - minX);
    outline.offsetY = s * ((frame - height) / 2 - minY);
    outline.minX = s * minX + outline.offsetX;
    outline.minY = s * minY + outline.offsetY;
    outline.maxX = s * (minX + width) + outline.offsetX;
    outline.maxY = s * (minY + height) + outline.offsetY;
    if (stroked) {
        outline.strokeWidth = s * record.strokeWidth;
        const float half = outline.strokeWidth / 2;
        outline.minX += half;
        outline.minY += half;
        outline.maxX -= half;
        outline.maxY -= half;
    }
    unpackGlyphZones(record, outline);
    outline.elements.reserve(record.elements.size());
    for (const OutlineElement& element : record.elements) {
        outline.elements.push_back({element.kind, outline.offsetX + s * element.x, outline.offsetY + s * element.y,
                                    outline.offsetX + s * element.controlX, outline.offsetY + s * element.controlY});
    }
    return outline;
}

std::vector<float> findEdges(const NormalizedOutline& outline, int32_t axis, int32_t width, int32_t height, float* scratch,
            int32_t wanted)
{
    const int32_t span = std::max(width, height);
    DistanceGrid grid;
    grid.cells = scratch;
    float* profile = scratch + size_t(width) * size_t(height);
    std::fill(profile, profile + span, 0.0f);
    if (!renderAnalysisGrid(outline, grid, width, height, 4))
        return {};

    // The glyph's bounds on the grid, two cells wider on each side, kept a cell inside the grid.
    auto window = [](float low, float high, int32_t cells, int32_t& first, int32_t& last) {
        first = std::clamp(saturatingInt(std::floor(low * float(cells))) - 2, 1, cells - 2);
        last = std::clamp(saturatingInt(std::ceil(high * float(cells))) + 2, 1, cells - 2);
    };
    int32_t x0, x1, y0, y1;
    window(outline.minX, outline.maxX, width, x0, x1);
    window(outline.minY, outline.maxY, height, y0, y1);
    if (x0 > x1 || y0 > y1)
        return {};
    auto cell = [&](int32_t x, int32_t y) { return grid.at(x, y); };
    auto strength = [](float before, float here, float after) {
        if (!((before < 0 && after > 0) || (before > 0 && after < 0)))
            return 0.0f;
        return std::max(0.0f, before - 3 * std::fabs(here) - after);
    };
    if (axis == 1) {
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x)
                profile[y] += strength(cell(x, y - 1), cell(x, y), cell(x, y + 1));
        }
        const float factor = float(height) / (2 * float(x1 - x0 + 1));
        std::for_each(profile, profile + span, [factor](float& v) { v *= factor; });
    } else {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int32_t y = y0; y <= y1; ++y)
                profile[x] += strength(cell(x - 1, y), cell(x, y), cell(x + 1, y));
        }
        const float factor = float(width) / (2 * float(y1 - y0 + 1));
        std::for_each(profile, profile + span, [factor](float& v) { v *= factor; });
    }

    std::vector<int32_t> peaks;
    bool tracking = false;
    int32_t peak = 0;
    for (int32_t i = 0; i < span; ++i) {
        if (!tracking) {
            if (profile[i] > edgeThreshold) {
                tracking = true;
                peak = i;
            }
        } else if (profile[i] >= profile[peak]) {
            peak = i;
        } else if (float(i - peak) > peakSpacing * float(span)) {
            peaks.push_back(peak);
            tracking = false;
        }
    }
    if (tracking)
        peaks.push_back(peak);
    if (int32_t(peaks.size()) > wanted) {
        std::stable_sort(peaks.begin(), peaks.end(), [profile](int32_t a, int32_t b) { return profile[a] > profile[b]; });
        peaks.resize(size_t(std::max(wanted, 0)));
        std::sort(peaks.begin(), peaks.end());
    }
    std::vector<float> positions;
    positions.reserve(peaks.size());
    for (int32_t index : peaks)
        positions.push_back(float(index) / float(span));
    return positions;
}

float baseOfReference(GlyphOutlineSource& font, uint32_t code)
{
    const GlyphOutlineRecord* outline = font.outline(code);
    if (!outline)
        return 0;
    const float base = outline->kind == GlyphOutlineRecord::stroked ? outline->minY - outline->strokeWidth / 2 : 0;
    font.release(code, outline);
    return base;
}

std::unique_ptr<FontZones> analyzeFontZones(GlyphOutlineSource& font)
{
    std::unique_ptr<FontZones> zones(new (std::nothrow) FontZones);
    if (!zones)
        return nullptr;
    zones->scratch.resize(FontZones::scratchFloats);
    zones->latinBase = baseOfReference(font, 'Z');
    zones->arabicBase = baseOfReference(font, 0x637);
    zones->hebrewBase = baseOfReference(font, 0x5D1);
    zones->thaiBase = baseOfReference(font, 0xE1A);
    for (const ReferenceMeasure& measure : referenceMeasures) {
        const GlyphOutlineRecord* record = font.outline(measure.code);
        if (!record)
            continue;
        const NormalizedOutline outline = normalizeOutline(*record);
        const bool heights = measure.axis == 1;
        const std::vector<float> edges = findEdges(outline, measure.axis, heights ? 100 : 220, heights ? 220 : 100,
                                                   zones->scratch.data(), measure.wanted);
        float value = 0;
        if (int32_t(edges.size()) == measure.wanted && outline.scale != 0) {
            if (heights) {
                const float base = zones.get()->*measure.base;
                value = (edges.back() - (base * outline.scale + outline.offsetY)) / outline.scale;
                if (value < 0.7f * (record->maxY - record->minY))
                    value = 0;
            } else {
                value = (edges.front() - outline.offsetX) / outline.scale;
            }
        }
        zones.get()->*measure.field = value;
        font.release(measure.code, record);
    }
    return zones;
}

void analyzeGlyphZones(FontZones& zones, GlyphOutlineRecord& record, uint32_t code)
{
    const ZoneClass zoneClass = zoneClassOf(code);
    float base = zones.latinBase;
    if (isArabic(code))
        base = zones.arabicBase;
    else if (isDevanagari(code))
        base = zones.devanagariBase;
    else if (isHebrew(code))
        base = zones.hebrewBase;
    else if (isThai(code))
        base = zones.thaiBase;

    std::memset(record.packedZones, 0, sizeof record.packedZones);
    if (record.elements.empty())
        return;
    NormalizedOutline outline = normalizeOutline(record);
    const float s = outline.scale;
    if (zones.scratch.size() < size_t(FontZones::scratchFloats) || s == 0)
        return;

    float xCoordinate = zoneClass.marked ? zones.upperStemX : zones.lowerStemX;
    float xRange = 0;
    if (zoneClass.stems > 0) {
        const std::vector<float> edges = findEdges(outline, 0, 220, 100, zones.scratch.data(), zoneClass.stems);
        if (!edges.empty()) {
            xCoordinate = (edges[0] - outline.offsetX) / s;
            if (edges.size() >= 2) {
                xRange = (edges[1] - edges[0]) / s;
                if (s * xRange < minimumZone)
                    xRange = 0;
            }
        }
    }

    float yRange = 0;
    std::vector<float> edges;
    if (zoneClass.edges > 0)
        edges = findEdges(outline, 1, 100, 220, zones.scratch.data(), zoneClass.edges);
    if (!edges.empty()) {
        yRange = std::fabs((edges.back() - (base * s + outline.offsetY)) / s);
        if (s * yRange < minimumZone && code != '_')
            yRange = 0;
    } else if (!zoneClass.marked) {
        yRange = zones.xHeight;
    } else if (isDevanagari(code)) {
        yRange = zones.devanagariHeight;
    } else if (isHebrew(code)) {
        yRange = zones.hebrewHeight;
    } else if (isThai(code)) {
        yRange = zones.thaiHeight;
    } else {
        yRange = zones.capHeight;
    }

    const float unit = record.unitSize != 0 ? record.unitSize : 1;
    outline.zoneX = xCoordinate / unit;
    outline.zoneY = base / unit;
    outline.zoneXRange = xRange / unit;
    outline.zoneYRange = yRange / unit;
    outline.zoneFlags = xZonePresent | yZonePresent;
    packGlyphZones(outline, record);
}

} // namespace render
