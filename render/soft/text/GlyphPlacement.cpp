#include "render/soft/text/GlyphPlacement.h"

#include "render/soft/text/GlyphZones.h"
#include "render/soft/text/SaturatingInt.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr float oneSixth = 1.0f / 6;
constexpr float oneThird = 1.0f / 3;

struct FittedOrigin {
    float ox = 0;
    float oy = 0;
    float xShift = 0;
    float yShift = 0;
    int32_t phase = 1;
};

struct AxisRules {
    bool horizontal = false;
    bool vertical = false;
    bool thirds = false;
};

AxisRules axisRules(int32_t mode, int32_t fitting)
{
    AxisRules rules;
    rules.horizontal = mode == GlyphRenderParameters::HorizontalLcd || mode == GlyphRenderParameters::HorizontalLcdReversed ||
                       (mode == GlyphRenderParameters::Grey && fitting == PlacementParameters::Thirds);
    rules.vertical = mode == GlyphRenderParameters::VerticalLcd || mode == GlyphRenderParameters::VerticalLcdReversed;
    rules.thirds = fitting == PlacementParameters::Thirds;
    return rules;
}

// Moves a zone edge at w onto its pixel position; under thirds a shift of more than a sixth is traded
// for a third of a pixel, which the phase records.
float zoneShift(float w, bool centre, bool thirds, int32_t& phase)
{
    const float target = centre ? std::floor(w) + 0.5f : std::trunc(w) + 0.495f;
    float shift = target - w;
    if (shift <= -0.5f)
        shift += 1;
    else if (shift > 0.5f)
        shift -= 1;
    if (thirds) {
        if (shift < -oneSixth) {
            shift += oneThird;
            phase = 2;
        } else if (shift >= oneSixth) {
            shift -= oneThird;
            phase = 0;
        }
    }
    return shift;
}

struct FitInput {
    float penX, penY;
    float sx, sy, ky;
    float offsetX, offsetY;
    float stemX, topY;
    bool xZone, yZone;
    bool thirdsAcross, thirdsDown;
};

FittedOrigin fitOrigin(const FitInput& in, bool centre)
{
    FittedOrigin out;
    out.ox = in.penX - in.sx * in.offsetX - (centre ? 0.5f : 0);
    out.oy = in.penY - in.sy * in.offsetY - (centre ? 0.5f : 0);
    if (in.xZone) {
        out.xShift = zoneShift(in.stemX * in.sx + out.ox, centre, in.thirdsAcross, out.phase);
        out.ox += out.xShift;
    }
    if (in.yZone) {
        // The zone's base keeps its place while the height is fitted.
        out.oy += (in.ky - in.sy) * (in.topY - in.offsetY);
        out.yShift = zoneShift(in.topY * in.sy + out.oy, centre, in.thirdsDown, out.phase);
        out.oy += out.yShift;
    }
    return out;
}

struct Map {
    float a = 0, b = 0, c = 0, d = 0;
    float ox = 0, oy = 0;
};

// Under rotation nothing is fitted: the glyph turns about the rotation centre.
Map rotatedMap(const PlacementParameters& parameters, float kx, float ky, float offsetX, float offsetY, bool centre)
{
    Map map;
    if (kx == 0 || ky == 0) {
        map.ox = parameters.penX;
        map.oy = parameters.penY;
        return map;
    }
    const float s = std::sin(parameters.rotation);
    const float k = std::cos(parameters.rotation);
    const float dx = parameters.rotationCentreX - parameters.penX;
    const float dy = parameters.rotationCentreY - parameters.penY;
    const float h1 = -dx - kx * offsetX;
    const float h2 = -dy - ky * offsetY;
    map.ox = parameters.penX + dx + k * h1 - s * h2 - (centre ? 0.5f : 0);
    map.oy = parameters.penY + s * h1 + dy + k * h2 - (centre ? 0.5f : 0);
    map.a = kx * k;
    map.b = -ky * s;
    map.c = kx * s;
    map.d = ky * k;
    return map;
}

// A scaled outline mapped about the pen by a linear map (xx, xy, yx, yy): as under rotation, nothing is fitted.
Map linearMap(const PlacementParameters& parameters, float kx, float ky, float offsetX, float offsetY, const float linear[4],
              bool centre)
{
    Map map;
    map.a = linear[0] * kx;
    map.b = linear[1] * ky;
    map.c = linear[2] * kx;
    map.d = linear[3] * ky;
    map.ox = parameters.penX - map.a * offsetX - map.b * offsetY - (centre ? 0.5f : 0);
    map.oy = parameters.penY - map.c * offsetX - map.d * offsetY - (centre ? 0.5f : 0);
    return map;
}

// The whole pixels the image covers along one axis; the origin moves into the image's frame.
void boxAxis(float& origin, float first, float second, bool subpixel, int32_t& start, int32_t* size)
{
    const float low = std::min({0.0f, first, second, first + second});
    const float high = std::max({0.0f, first, second, first + second});
    if (size)
        *size = low == high ? 0 : saturatingInt(std::floor(high - low + (subpixel ? 5.0f / 3 : 1.0f)));
    start = saturatingInt(std::floor(origin + low + (subpixel ? oneSixth : 0.5f)));
    origin -= float(start);
}

uint16_t clampSize(int32_t size)
{
    return uint16_t(std::clamp(size, 0, 0xFFFF));
}

void placeWith(const NormalizedOutline* outline, const PlacementParameters& parameters, const float* linear,
               GlyphRenderParameters& render, ImagePlacement& image, PlacementShifts& shifts, PlacementRecord* record,
               bool centre)
{
    if (!outline) {
        image.width = image.height = 0;
        return;
    }
    float size = parameters.size;
    if (parameters.resolution != 72)
        size *= float(parameters.resolution) * 0.013888889f;
    const float unit = outline->scaledUnit;
    const float perUnit = unit != 0 ? size / unit : 0;
    const float kx = perUnit * parameters.xScale;
    const float ky = perUnit * parameters.yScale;
    const AxisRules rules = axisRules(parameters.mode, parameters.fitting);
    const bool rotated = parameters.rotation != 0 || linear;
    const bool fitted = !rotated && (parameters.fitting == PlacementParameters::WholePixels ||
                                     parameters.fitting == PlacementParameters::Thirds);
    const bool xZone = fitted && (outline->zoneFlags & xZonePresent);
    const bool yZone = fitted && (outline->zoneFlags & yZonePresent);

    const float stemX = xZone ? unit * outline->zoneX + outline->offsetX : 0;
    const float stemWidth = xZone ? unit * outline->zoneXRange : 0;
    const float topY = yZone ? unit * outline->zoneY + outline->offsetY : 0;
    const float height = yZone ? unit * outline->zoneYRange : 0;

    float sx = kx;
    float sy = ky;
    if (fitted && stemWidth != 0) {
        const float p = kx * stemWidth;
        const float q = rules.thirds && rules.horizontal ? std::floor(3 * p + 0.5f) / 3 : std::floor(p + 0.5f);
        if (q != 0)
            sx = kx * q / p;
    }
    if (fitted && height != 0) {
        const float p = ky * height;
        // Heights round down only below 0.2 of a pixel.
        const float q = rules.thirds && rules.vertical ? std::floor(3 * p + 0.5f) / 3 : std::floor(p + 0.8f);
        if (q != 0)
            sy = ky * q / p;
    }

    Map map;
    FittedOrigin origin;
    if (linear) {
        map = linearMap(parameters, kx, ky, outline->offsetX, outline->offsetY, linear, centre);
    } else if (rotated) {
        map = rotatedMap(parameters, kx, ky, outline->offsetX, outline->offsetY, centre);
    } else {
        const FitInput in{parameters.penX, parameters.penY, sx, sy, ky, outline->offsetX, outline->offsetY,
                          stemX, topY, xZone, yZone, rules.thirds && rules.horizontal, rules.thirds && rules.vertical};
        origin = fitOrigin(in, centre);
        map.a = sx;
        map.d = sy;
        map.ox = origin.ox;
        map.oy = origin.oy;
    }

    int32_t width = 0;
    int32_t imageHeight = 0;
    boxAxis(map.ox, map.a, map.b, rules.horizontal, image.originX, &width);
    boxAxis(map.oy, map.c, map.d, rules.vertical, image.originY, &imageHeight);
    image.width = clampSize(width);
    image.height = clampSize(imageHeight);
    image.phase = origin.phase;
    if (parameters.fitting == PlacementParameters::HintOutline && !rotated) {
        map.ox = map.ox - parameters.penX + std::floor(parameters.penX + 0.5f);
        map.oy = map.oy - parameters.penY + std::floor(parameters.penY + 0.5f);
    }

    render.a = map.a;
    render.b = map.b;
    render.tx = map.ox;
    render.c = map.c;
    render.d = map.d;
    render.ty = map.oy;
    render.engineValues[0] = 0;
    render.engineValues[2] = 1.0f;
    render.mode = parameters.mode;
    render.hinting = rotated ? 0 : parameters.fitting;
    render.insideCutoff = parameters.insideCutoff;
    render.outsideCutoff = parameters.outsideCutoff;
    render.passedValue = parameters.passedValue;
    render.passedScale = 1.0f;
    render.fringeLimiting = parameters.fringeLimiting;
    render.fringeStrength = parameters.fringeStrength;
    render.hintingParameter = perUnit;

    const float s = outline->scale;
    shifts = {kx * s, ky * s, sx * s, sy * s, origin.xShift, origin.yShift};
    if (!record)
        return;
    record->flags = (fitted ? PlacementRecord::Fitted : 0u) | (rules.horizontal ? PlacementRecord::HorizontalSubpixel : 0u) |
                    (rules.vertical ? PlacementRecord::VerticalSubpixel : 0u) | (rules.thirds ? PlacementRecord::ThirdsUsed : 0u) |
                    (xZone ? PlacementRecord::XZoneUsed : 0u) | (yZone ? PlacementRecord::YZoneUsed : 0u);
    record->stemX = stemX;
    record->topY = topY;
    record->offsetX = outline->offsetX;
    record->offsetY = outline->offsetY;
    record->fittedXScale = sx;
    record->fittedYScale = sy;
    record->unfittedYScale = ky;
    record->unfittedXSize = shifts.unfittedXSize;
    record->unfittedYSize = shifts.unfittedYSize;
    record->fittedXSize = shifts.fittedXSize;
    record->fittedYSize = shifts.fittedYSize;
}

} // namespace

void placeGlyph(const NormalizedOutline* outline, const PlacementParameters& parameters, GlyphRenderParameters& render,
            ImagePlacement& image, PlacementShifts& shifts, PlacementRecord* record, bool centre)
{
    placeWith(outline, parameters, nullptr, render, image, shifts, record, centre);
}

void placeOutlineMapped(const GlyphOutlineRecord& outline, const PlacementParameters& parameters, const float linear[4],
                        GlyphRenderParameters& render, ImagePlacement& image, bool centre)
{
    const NormalizedOutline normalized = normalizeOutline(outline);
    PlacementShifts shifts;
    placeWith(&normalized, parameters, linear, render, image, shifts, nullptr, centre);
}

void placeOutline(const GlyphOutlineRecord& outline, const PlacementParameters& parameters, GlyphRenderParameters& render,
            ImagePlacement& image, PlacementShifts& shifts, PlacementRecord* record, bool centre)
{
    const NormalizedOutline normalized = normalizeOutline(outline);
    placeGlyph(&normalized, parameters, render, image, shifts, record, centre);
}

void replaceGlyph(const PlacementParameters& parameters, const PlacementRecord& record, ImagePlacement& image,
            PlacementShifts& shifts, bool centre)
{
    const bool horizontal = record.flags & PlacementRecord::HorizontalSubpixel;
    const bool vertical = record.flags & PlacementRecord::VerticalSubpixel;
    const bool thirds = record.flags & PlacementRecord::ThirdsUsed;
    Map map;
    FittedOrigin origin;
    if (parameters.rotation != 0) {
        map = rotatedMap(parameters, record.fittedXScale, record.fittedYScale, record.offsetX, record.offsetY, centre);
    } else {
        const FitInput in{parameters.penX, parameters.penY, record.fittedXScale, record.fittedYScale,
                          record.unfittedYScale, record.offsetX, record.offsetY, record.stemX, record.topY,
                          bool(record.flags & PlacementRecord::XZoneUsed), bool(record.flags & PlacementRecord::YZoneUsed),
                          horizontal && thirds, vertical && thirds};
        origin = fitOrigin(in, centre);
        map.a = record.fittedXScale;
        map.d = record.fittedYScale;
        map.ox = origin.ox;
        map.oy = origin.oy;
    }
    boxAxis(map.ox, map.a, map.b, horizontal, image.originX, nullptr);
    boxAxis(map.oy, map.c, map.d, vertical, image.originY, nullptr);
    image.phase = origin.phase;
    shifts = {record.unfittedXSize, record.unfittedYSize, record.fittedXSize, record.fittedYSize, origin.xShift,
              origin.yShift};
}

} // namespace render
