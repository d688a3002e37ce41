#include "render/soft/text/GlyphImage.h"

#include "gc/GCHeap.h"
#include "render/soft/text/OutlineHinter.h"
#include "render/soft/text/SaturatingInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace render {

namespace {

constexpr int32_t maxCurvePieces = 4096;

struct Point {
    float x;
    float y;
};

// The cells of the grid whose points lie within [low, high] along one axis.
void cellRange(float low, float high, float step, int32_t count, int32_t& first, int32_t& last)
{
    first = std::max(0, saturatingInt(std::ceil(low / step)));
    last = std::min(count - 1, saturatingInt(std::floor(high / step)));
}

// Every cell whose point lies along the segment from p to q and within the radius of its line gets the
// larger of its value and minus that distance.
void lineBand(Point p, Point q, float radius, DistanceGrid& grid)
{
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length))
        return;
    const float ux = dx / length;
    const float uy = dy / length;
    int32_t i0, i1, j0, j1;
    cellRange(std::min(p.x, q.x) - radius, std::max(p.x, q.x) + radius, grid.xStep, grid.width, i0, i1);
    cellRange(std::min(p.y, q.y) - radius, std::max(p.y, q.y) + radius, grid.yStep, grid.height, j0, j1);
    for (int32_t j = j0; j <= j1; ++j) {
        const float vy = j * grid.yStep - p.y;
        for (int32_t i = i0; i <= i1; ++i) {
            const float vx = i * grid.xStep - p.x;
            const float along = vx * ux + vy * uy;
            if (along < 0 || along > length)
                continue;
            const float distance = std::fabs(vx * uy - vy * ux);
            if (distance <= radius) {
                float& cell = grid.at(i, j);
                cell = std::max(cell, -distance);
            }
        }
    }
}

uint32_t rampCoverage(float distance, float inside, float outside, float ramp)
{
    if (!(distance >= inside))
        return 0;
    if (distance >= outside)
        return 255;
    return uint32_t(std::clamp(std::floor((distance - inside) * ramp * 255 + 0.5f), 0.0f, 255.0f));
}

struct LumaTables {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    LumaTables()
    {
        for (int32_t v = 0; v < 256; ++v) {
            red[v] = uint8_t(std::floor(0.299 * v));
            green[v] = uint8_t(std::floor(0.587 * v));
            blue[v] = uint8_t(std::floor(0.114 * v));
        }
    }
};

const LumaTables& lumaTables()
{
    static const LumaTables tables;
    return tables;
}

// Pulls the three channels towards their luma so that coloured fringes stay within the limit.
void limitFringe(int32_t& red, int32_t& green, int32_t& blue, float strength)
{
    const LumaTables& luma = lumaTables();
    const int32_t l = luma.red[red] + luma.green[green] + luma.blue[blue];
    const int32_t spread = std::abs(red - l) + std::abs(green - l) + std::abs(blue - l);
    const int32_t limit = int32_t(std::floor((1 - strength) * 64));
    if (spread <= limit)
        return;
    red = l + limit * (red - l) / spread;
    green = l + limit * (green - l) / spread;
    blue = l + limit * (blue - l) / spread;
}

void lcdCoverage(DistanceGrid& grid, const GlyphRenderParameters& parameters, float ramp, GlyphImage& image)
{
    const float inside = parameters.insideCutoff;
    const float outside = parameters.outsideCutoff;
    const int32_t width = std::min<int32_t>(image.width, grid.width / 3);
    const int32_t height = std::min<int32_t>(image.height, grid.height);
    uint32_t* pixels = image.wordPixelsBegin();
    for (int32_t row = 0; row < height; ++row) {
        uint32_t carried = 0;
        const float* cells = &grid.at(0, row);
        uint32_t* out = pixels + size_t(image.width) * row;
        for (int32_t x = 0; x < width; ++x) {
            const float middle = cells[3 * x];
            const float right = cells[3 * x + 1];
            const uint32_t next = rampCoverage(cells[3 * x + 2], inside, outside, ramp);
            if (carried == 0 && middle < inside && right < inside) {
                out[x] = 0;
            } else if (carried == 255 && middle >= outside && right >= outside) {
                out[x] = 0xFFFFFFFF;
            } else {
                int32_t red = int32_t(carried);
                int32_t green = int32_t(rampCoverage(middle, inside, outside, ramp));
                int32_t blue = int32_t(rampCoverage(right, inside, outside, ramp));
                if (parameters.fringeLimiting && !(red == green && green == blue))
                    limitFringe(red, green, blue, parameters.fringeStrength);
                out[x] = 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
            }
            carried = next;
        }
    }
}

template <typename Map>
OutlineBounds mappedBounds(const NormalizedOutline& outline, Map&& map)
{
    const Point corners[] = {map(outline.minX, outline.minY), map(outline.maxX, outline.minY), map(outline.minX, outline.maxY),
                             map(outline.maxX, outline.maxY)};
    OutlineBounds bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& corner : corners) {
        bounds.minX = std::min(bounds.minX, corner.x);
        bounds.minY = std::min(bounds.minY, corner.y);
        bounds.maxX = std::max(bounds.maxX, corner.x);
        bounds.maxY = std::max(bounds.maxY, corner.y);
    }
    return bounds;
}

GlyphRenderParameters loweredBy(const GlyphRenderParameters& parameters, float amount)
{
    GlyphRenderParameters lowered = parameters;
    lowered.insideCutoff -= amount;
    lowered.outsideCutoff -= amount;
    return lowered;
}

} // namespace

void DistanceGrid::clear()
{
    std::fill(cells, cells + size_t(width) * size_t(height), far);
}

GlyphImage* newGlyphImage(uint16_t format, uint16_t width, uint16_t height, uint16_t extraWords)
{
    const uint64_t pixelBytes = uint64_t(width) * height * (format == GlyphImage::bytePixels ? 1 : 4);
    const uint64_t size = sizeof(GlyphImage) + uint64_t(extraWords) * 4 + pixelBytes;
    if (size > UINT32_MAX)
        gc::GCHeap::abortObjectTooLarge();
    void* memory = std::malloc(size_t(size));
    if (!memory)
        return nullptr;
    GlyphImage* image = new (memory) GlyphImage;
    image->format = format;
    image->width = width;
    image->height = height;
    image->extraCount = extraWords;
    uint8_t* after = static_cast<uint8_t*>(memory) + sizeof(GlyphImage);
    image->extra = extraWords ? reinterpret_cast<uint32_t*>(after) : nullptr;
    image->pixels = after + size_t(extraWords) * 4;
    return image;
}

void freeGlyphImage(GlyphImage* image)
{
    std::free(image);
}

uint32_t glyphImageSize(const GlyphImage& image)
{
    return uint32_t(sizeof(GlyphImage) + size_t(image.extraCount) * 4 +
                    size_t(image.width) * image.height * image.bytesPerPixel());
}

bool buildSegments(const NormalizedOutline& outline, const GlyphRenderParameters& parameters, GlyphSegments& segments)
{
    const float a = parameters.a, b = parameters.b, c = parameters.c, d = parameters.d;
    auto map = [&](float x, float y) { return Point{parameters.tx + a * x + b * y, parameters.ty + c * x + d * y}; };
    segments.kind = outline.kind;
    segments.elements.clear();
    if (outline.elements.empty())
        return false;
    const bool pureScale = a == d && b == 0 && c == 0;
    // A mirroring map has a negative determinant; the stroke keeps its size.
    segments.strokeWidth = outline.strokeWidth * (pureScale ? a : std::sqrt(std::fabs(a * d - b * c)));

    std::vector<OutlineElement> mapped;
    mapped.reserve(outline.elements.size());
    for (const OutlineElement& element : outline.elements) {
        const Point end = map(element.x, element.y);
        const Point control = map(element.controlX, element.controlY);
        mapped.push_back({element.kind, end.x, end.y, control.x, control.y});
    }
    if (parameters.hinting == GlyphRenderParameters::hintOutline) {
        const bool hinted = segments.isStroked() ? hintStrokedOutline(mapped, segments.strokeWidth, mappedBounds(outline, map))
                                                 : hintFilledOutline(mapped, parameters.hintingParameter);
        if (!hinted)
            return false;
    }

    Point current = map(0, 0);
    for (const OutlineElement& element : mapped) {
        const Point end{element.x, element.y};
        if (element.kind != OutlineElement::Curve) {
            segments.elements.push_back({element.kind == OutlineElement::Move ? OutlineElement::Move : OutlineElement::Line,
                                         end.x, end.y, 0, 0});
            current = end;
            continue;
        }
        const Point control{element.controlX, element.controlY};
        const Point chordMiddle{(current.x + end.x) / 2, (current.y + end.y) / 2};
        const float bulge = std::hypot(control.x - chordMiddle.x, control.y - chordMiddle.y);
        // Bounded so that a runaway control point cannot ask for millions of pieces.
        const int32_t pieces = std::min(saturatingInt(std::floor(std::sqrt(5 * bulge))), maxCurvePieces - 1) + 1;
        if (pieces == 2) {
            segments.elements.push_back({OutlineElement::Line, (control.x + chordMiddle.x) / 2,
                                         (control.y + chordMiddle.y) / 2, 0, 0});
        } else if (pieces > 2) {
            for (int32_t k = 1; k < pieces; ++k) {
                const float t = float(k) / float(pieces);
                const float u = 1 - t;
                segments.elements.push_back({OutlineElement::Line,
                                             u * u * current.x + 2 * t * u * control.x + t * t * end.x,
                                             u * u * current.y + 2 * t * u * control.y + t * t * end.y, 0, 0});
            }
        }
        segments.elements.push_back({OutlineElement::Line, end.x, end.y, 0, 0});
        current = end;
    }
    return true;
}

void vertexDisc(float x, float y, DistanceGrid& grid, float radius)
{
    int32_t i0, i1, j0, j1;
    cellRange(x - radius, x + radius, grid.xStep, grid.width, i0, i1);
    cellRange(y - radius, y + radius, grid.yStep, grid.height, j0, j1);
    for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
            const float distance = std::hypot(i * grid.xStep - x, j * grid.yStep - y);
            if (distance <= radius) {
                float& cell = grid.at(i, j);
                cell = std::max(cell, -distance);
            }
        }
    }
}

void distanceBand(const GlyphSegments& segments, const GlyphRenderParameters& parameters, DistanceGrid& grid)
{
    const float radius = std::max(std::fabs(parameters.insideCutoff), std::fabs(parameters.outsideCutoff));
    if (!(radius > 0))
        return;
    Point current{0, 0};
    for (const OutlineElement& element : segments.elements) {
        const Point end{element.x, element.y};
        if (element.kind == OutlineElement::Line)
            lineBand(current, end, radius, grid);
        current = end;
    }
    bool first = true;
    for (const OutlineElement& element : segments.elements) {
        const bool moved = first || element.x != current.x || element.y != current.y;
        if (moved || (segments.isStroked() && element.kind == OutlineElement::Move))
            vertexDisc(element.x, element.y, grid, radius);
        current = {element.x, element.y};
        first = false;
    }
}

void markInside(const GlyphSegments& segments, DistanceGrid& grid)
{
    std::vector<int8_t> winding(size_t(grid.width) * size_t(grid.height), 0);
    auto onRow = [](float y) { return std::fabs(y - std::round(y)) < 1e-8f; };
    Point current{0, 0};
    for (const OutlineElement& element : segments.elements) {
        Point end{element.x * grid.xScale, element.y * grid.yScale};
        if (onRow(end.y))
            end.y -= 0.001f;
        if (element.kind == OutlineElement::Line && end.y != current.y) {
            const int32_t direction = end.y > current.y ? 1 : -1;
            const float low = std::min(current.y, end.y);
            const float high = std::max(current.y, end.y);
            const int32_t firstRow = std::max(0, saturatingInt(std::ceil(low)));
            const int32_t lastRow = std::min(grid.height - 1, saturatingInt(std::floor(high)));
            for (int32_t row = firstRow; row <= lastRow; ++row) {
                const float x = current.x + (row - current.y) * (end.x - current.x) / (end.y - current.y);
                if (!std::isfinite(x) || x >= float(grid.width - 1))
                    continue;
                const int32_t column = x < 0 ? 0 : saturatingInt(std::floor(x)) + 1;
                winding[size_t(column) + size_t(grid.width) * row] += int8_t(direction);
            }
        }
        current = end;
    }
    for (int32_t row = 0; row < grid.height; ++row) {
        int32_t sum = 0;
        for (int32_t column = 0; column < grid.width; ++column) {
            sum += winding[size_t(column) + size_t(grid.width) * row];
            if (sum != 0) {
                float& cell = grid.at(column, row);
                cell = std::fabs(cell);
            }
        }
    }
}

void coverageFromDistance(DistanceGrid& grid, const GlyphRenderParameters& parameters, int32_t mode, GlyphImage& image)
{
    const float inside = parameters.insideCutoff;
    const float outside = parameters.outsideCutoff;
    const float ramp = outside == inside ? 0 : 1 / (outside - inside);
    if (mode == GlyphRenderParameters::HorizontalLcd) {
        if (image.format != GlyphImage::bytePixels)
            lcdCoverage(grid, parameters, ramp, image);
        return;
    }
    if (mode != GlyphRenderParameters::Grey || image.format != GlyphImage::bytePixels)
        return;
    const int32_t width = std::min<int32_t>(image.width, grid.width);
    const int32_t height = std::min<int32_t>(image.height, grid.height);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = image.pixels + size_t(image.width) * row;
        for (int32_t x = 0; x < width; ++x) {
            const float distance = grid.at(x, row);
            if (!(distance >= inside))
                out[x] = 0;
            else if (distance >= outside)
                out[x] = 255;
            else
                out[x] = uint8_t(std::clamp(std::floor((distance - inside) * ramp * 255), 0.0f, 255.0f));
        }
    }
}

void renderGlyphImage(const NormalizedOutline& outline, const GlyphRenderParameters& parameters, GlyphImage& image)
{
    if (image.width == 0 || image.height == 0)
        return;
    std::memset(image.pixels, 0, size_t(image.width) * image.height * image.bytesPerPixel());
    if (outline.magic != NormalizedOutline::validMagic)
        return;

    DistanceGrid grid;
    grid.width = image.width;
    grid.height = image.height;
    switch (parameters.mode) {
    case GlyphRenderParameters::Grey:
        break;
    case GlyphRenderParameters::HorizontalLcd:
    case GlyphRenderParameters::HorizontalLcdReversed:
        grid.width *= 3;
        grid.xStep = 1.0f / 3;
        grid.xScale = 3;
        break;
    case GlyphRenderParameters::VerticalLcd:
    case GlyphRenderParameters::VerticalLcdReversed:
        grid.height *= 3;
        grid.yStep = 1.0f / 3;
        grid.yScale = 3;
        break;
    default:
        return;
    }
    GlyphSegments segments;
    if (!buildSegments(outline, parameters, segments))
        return;
    std::vector<float> cells(size_t(grid.width) * size_t(grid.height));
    grid.cells = cells.data();
    grid.clear();
    if (segments.isStroked()) {
        // The stroke's half width counts as inside.
        const GlyphRenderParameters lowered = loweredBy(parameters, segments.strokeWidth / 2);
        distanceBand(segments, lowered, grid);
        coverageFromDistance(grid, lowered, parameters.mode, image);
        return;
    }
    distanceBand(segments, parameters, grid);
    markInside(segments, grid);
    coverageFromDistance(grid, parameters, parameters.mode, image);
}

bool renderAnalysisGrid(const NormalizedOutline& outline, DistanceGrid& grid, int32_t width, int32_t height, float radius)
{
    const float side = float(std::min(width, height));
    grid.width = width;
    grid.height = height;
    grid.xStep = side / float(width);
    grid.yStep = side / float(height);
    grid.xScale = float(width) / side;
    grid.yScale = float(height) / side;
    grid.clear();

    GlyphRenderParameters parameters;
    parameters.a = parameters.d = side;
    parameters.insideCutoff = -radius;
    parameters.outsideCutoff = radius;
    parameters.fringeStrength = 0.5f;
    GlyphSegments segments;
    if (!buildSegments(outline, parameters, segments))
        return false;
    if (segments.isStroked()) {
        const float half = segments.strokeWidth / 2;
        distanceBand(segments, loweredBy(parameters, half), grid);
        for (float* cell = grid.cells; cell != grid.cells + size_t(width) * size_t(height); ++cell)
            *cell += half;
        return true;
    }
    distanceBand(segments, parameters, grid);
    markInside(segments, grid);
    return true;
}

} // namespace render
