#include "fonts/scaler/CoverageRasterizer.h"

#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/OutlineCurves.h"
#include "fonts/scaler/ScalerMath.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>

namespace fonts {

namespace {

constexpr EngineModule kRasterModule = EngineModule::rasterizer;
constexpr double kUnit = 65536.0;
// Outlines must stay within this many pixels of the origin.
constexpr int32_t kCoordinateLimit = 32767;

// A part of a line inside one pixel cell, top to bottom; direction is +1 when the line runs down.
struct CellPiece
{
    int32_t row, column;
    int32_t direction;
    double x0, y0, x1, y1;

    double xAt(double y) const { return y1 == y0 ? x0 : x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
};

// The winding number from `y` to the next step's y.
struct WindingStep
{
    double y;
    int32_t winding;
};

struct ActivePiece
{
    double x;
    int32_t direction;
};

CoverageRasterizer* rasterizerOf(OutlineSink* sink)
{
    return reinterpret_cast<CoverageRasterizer*>(sink);
}

void lineHandler(OutlineSink* sink, const OutlineElement* element)
{
    CoverageRasterizer* self = rasterizerOf(sink);
    if (element->operation == OutlineElement::kMove) {
        self->closeSubpath();
        self->current = self->subpathStart = element->pt1;
        return;
    }
    self->addLine(self->current, element->pt1);
    self->current = element->pt1;
}

void cubicHandler(OutlineSink* sink, const OutlineElement* element)
{
    if (!flattenCubic(sink, *element, 0))
        setEngineError(rasterizerOf(sink)->error, ErrorKind::limitExceeded, kRasterModule, 1);
}

void quadraticHandler(OutlineSink* sink, const OutlineElement* element)
{
    const OutlineElement cubic = raiseQuadratic(*element);
    cubicHandler(sink, &cubic);
}

uint8_t coverageByte(double area)
{
    const int64_t c = std::llround(std::clamp(area, 0.0, 1.0) * kUnit);
    return c > 0 ? uint8_t((c - (c >> 8) + 128) >> 8) : 0;
}

void addWinding(ScalerArray& steps, double y0, double y1, int32_t delta)
{
    for (double at : {y0, y1}) {
        uint64_t i = 0;
        auto* s = static_cast<WindingStep*>(steps.data());
        while (i < steps.count() && s[i].y < at)
            ++i;
        if (i < steps.count() && s[i].y == at)
            continue;
        const WindingStep split{at, i > 0 ? s[i - 1].winding : 0};
        steps.insertAt(i, &split);
    }
    auto* s = static_cast<WindingStep*>(steps.data());
    uint64_t kept = 0;
    for (uint64_t i = 0; i < steps.count(); ++i) {
        if (s[i].y >= y0 && s[i].y < y1)
            s[i].winding += delta;
        if (kept > 0 && s[kept - 1].winding == s[i].winding && i + 1 < steps.count())
            continue;
        s[kept++] = s[i];
    }
    steps.setCount(kept);
}

int32_t windingAt(ScalerArray& steps, double y)
{
    const auto* s = static_cast<const WindingStep*>(steps.data());
    int32_t winding = 0;
    for (uint64_t i = 0; i < steps.count() && s[i].y <= y; ++i)
        winding = s[i].winding;
    return winding;
}

// The share of the row's height where the winding is not 0: the coverage of an empty cell.
double insideHeight(ScalerArray& steps)
{
    const auto* s = static_cast<const WindingStep*>(steps.data());
    double height = 0;
    for (uint64_t i = 0; i + 1 < steps.count(); ++i)
        if (s[i].winding != 0)
            height += s[i + 1].y - s[i].y;
    return height;
}

} // namespace

void CoverageRasterizer::init(EngineAllocator* engineAllocator, EngineError* cell)
{
    *this = CoverageRasterizer{};
    allocator = engineAllocator;
    error = cell;
    sink.move = sink.line = lineHandler;
    sink.quadratic = quadraticHandler;
    sink.cubic = cubicHandler;
    pieces.init(engineAllocator, cell, sizeof(CellPiece));
    steps.init(engineAllocator, cell, sizeof(WindingStep));
    cuts.init(engineAllocator, cell, sizeof(double));
    active.init(engineAllocator, cell, sizeof(ActivePiece));
    reset();
}

void CoverageRasterizer::release()
{
    pieces.release();
    steps.release();
    cuts.release();
    active.release();
}

void CoverageRasterizer::reset()
{
    pieces.clear();
    sink.box.reset();
    sink.winding.sum = 0;
    left = top = right = bottom = 0;
    current = subpathStart = {0, 0};
    subpathOpen = false;
}

void CoverageRasterizer::closeSubpath()
{
    if (current.x != subpathStart.x || current.y != subpathStart.y)
        addLine(current, subpathStart);
    current = subpathStart;
}

void CoverageRasterizer::addLine(OutlinePoint from, OutlinePoint to)
{
    if (hasEngineError(error))
        return;
    const int64_t limit = int64_t{kCoordinateLimit} << 16;
    for (const OutlinePoint& p : {from, to}) {
        if (std::llabs(p.x) >= limit || std::llabs(p.y) >= limit) {
            setEngineError(error, ErrorKind::numericOverflow, kRasterModule, 2);
            return;
        }
    }
    sink.box.addPoint(from.x, from.y);
    sink.box.addPoint(to.x, to.y);
    if (from.y == to.y)
        return; // no area under the non-zero rule
    int32_t direction = 1;
    if (from.y > to.y) {
        std::swap(from, to);
        direction = -1;
    }
    const double x0 = from.x / kUnit, y0 = from.y / kUnit, x1 = to.x / kUnit, y1 = to.y / kUnit;
    // Walk the pixel boundaries in t order: the next x boundary and the next y boundary.
    const double dx = x1 - x0, dy = y1 - y0;
    const int32_t stepX = dx > 0 ? 1 : -1;
    double nextX = dx > 0 ? std::floor(x0) + 1 : std::ceil(x0) - 1;
    double nextY = std::floor(y0) + 1;
    double px = x0, py = y0;
    while (true) {
        const double tx = dx != 0 && (dx > 0 ? nextX < x1 : nextX > x1) ? (nextX - x0) / dx : 2.0;
        const double ty = nextY < y1 ? (nextY - y0) / dy : 2.0;
        double qx = x1, qy = y1;
        const bool last = tx >= 1.0 && ty >= 1.0;
        if (!last) {
            if (tx <= ty) {
                qx = nextX;
                qy = tx == ty ? nextY : y0 + dy * tx;
                if (tx == ty)
                    nextY += 1;
                nextX += stepX;
            } else {
                qy = nextY;
                qx = x0 + dx * ty;
                nextY += 1;
            }
        }
        if (qy > py) {
            const CellPiece piece{int32_t(std::floor((py + qy) / 2)), int32_t(std::floor((px + qx) / 2)), direction,
                                  px, py, qx, qy};
            pieces.append(&piece);
        }
        if (last)
            return;
        px = qx;
        py = qy;
    }
}

void CoverageRasterizer::finish()
{
    closeSubpath();
    if (hasEngineError(error) || !sink.box.isValid())
        return;
    left = sink.box.xMin >> 16;
    top = sink.box.yMin >> 16;
    right = int32_t((int64_t{sink.box.xMax} + 0xffff) >> 16);
    bottom = int32_t((int64_t{sink.box.yMax} + 0xffff) >> 16);
}

void CoverageRasterizer::padForSubpixels(int32_t renderMode, uint32_t flags)
{
    if (renderMode != kSubpixel || left >= right)
        return;
    const int32_t pad = (flags & kLightSubpixelFilter) ? 1 : 2;
    left = floorToThree(left - pad);
    right = ceilToThree(right + pad);
}

uint64_t CoverageRasterizer::bitmapSize() const
{
    if (hasEngineError(error))
        return 0;
    return uint64_t(bottom - top) * uint64_t(right - left);
}

void CoverageRasterizer::render(GlyphBitmap* bitmap)
{
    const uint64_t size = bitmapSize();
    if (hasEngineError(error))
        return;
    if (bitmap->capacity < size) {
        setEngineError(error, ErrorKind::limitExceeded, kRasterModule, 3);
        return;
    }
    auto* all = static_cast<CellPiece*>(pieces.data());
    const uint64_t pieceCount = pieces.count();
    std::sort(all, all + pieceCount, [](const CellPiece& a, const CellPiece& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const int32_t width = right - left;
    uint64_t next = 0;
    while (next < pieceCount && all[next].row < top)
        ++next;
    for (int32_t row = top; row < bottom && !hasEngineError(error); ++row) {
        uint8_t* out = bitmap->buffer + uint64_t(row - top) * uint64_t(width);
        steps.clear();
        const WindingStep rowTop{double(row), 0}, rowBottom{double(row + 1), 0};
        steps.append(&rowTop);
        steps.append(&rowBottom);
        uint8_t running = 0;
        int32_t column = left;
        while (next < pieceCount && all[next].row == row) {
            const int32_t cell = all[next].column;
            uint64_t last = next;
            while (last < pieceCount && all[last].row == row && all[last].column == cell)
                ++last;
            if (cell >= right) {
                next = last;
                continue;
            }
            for (; column < cell && column < right; ++column)
                if (column >= left)
                    out[column - left] = running;
            // Sub-rows end at every piece end, winding change and crossing of two pieces.
            cuts.clear();
            for (uint64_t i = 0; i < steps.count(); ++i)
                cuts.append(&steps.item<WindingStep>(i)->y);
            for (uint64_t i = next; i < last; ++i) {
                cuts.append(&all[i].y0);
                cuts.append(&all[i].y1);
                for (uint64_t j = i + 1; j < last; ++j) {
                    const double ya = std::max(all[i].y0, all[j].y0), yb = std::min(all[i].y1, all[j].y1);
                    if (yb <= ya)
                        continue;
                    const double da = all[i].xAt(ya) - all[j].xAt(ya), db = all[i].xAt(yb) - all[j].xAt(yb);
                    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                        const double crossing = ya + (yb - ya) * da / (da - db);
                        cuts.append(&crossing);
                    }
                }
            }
            auto* cut = static_cast<double*>(cuts.data());
            std::sort(cut, cut + cuts.count());
            double area = 0;
            for (uint64_t k = 0; k + 1 < cuts.count(); ++k) {
                const double ya = cut[k], yb = cut[k + 1], h = yb - ya;
                if (h <= 0)
                    continue;
                const double mid = (ya + yb) / 2;
                int32_t winding = windingAt(steps, mid);
                active.clear();
                for (uint64_t i = next; i < last; ++i) {
                    if (all[i].y0 <= mid && mid <= all[i].y1) {
                        const double x = std::clamp((all[i].xAt(ya) + all[i].xAt(yb)) / 2, double(cell),
                                                    double(cell) + 1);
                        const ActivePiece a{x, all[i].direction};
                        active.append(&a);
                    }
                }
                auto* a = static_cast<ActivePiece*>(active.data());
                std::sort(a, a + active.count(), [](const ActivePiece& p, const ActivePiece& q) { return p.x < q.x; });
                double from = cell;
                for (uint64_t i = 0; i < active.count(); ++i) {
                    if (winding != 0)
                        area += (a[i].x - from) * h;
                    from = a[i].x;
                    winding += a[i].direction;
                }
                if (winding != 0)
                    area += (cell + 1 - from) * h;
            }
            for (uint64_t i = next; i < last; ++i)
                addWinding(steps, all[i].y0, all[i].y1, all[i].direction);
            running = coverageByte(insideHeight(steps));
            if (cell >= left)
                out[cell - left] = coverageByte(area);
            column = cell + 1;
            next = last;
        }
        for (; column < right; ++column)
            if (column >= left)
                out[column - left] = running;
    }
}

void applyLcdFilter5(uint8_t* row, int32_t width)
{
    // Two originals to the left of j are gone by the time j is written; keep them.
    int32_t before2 = 0, before1 = 0;
    for (int32_t j = 0; j < width; ++j) {
        const int32_t here = row[j];
        const int32_t after1 = j + 1 < width ? row[j + 1] : 0;
        const int32_t after2 = j + 2 < width ? row[j + 2] : 0;
        row[j] = uint8_t((before2 + 11 * before1 + 12 * here + 11 * after1 + after2 + 18) / 36);
        before2 = before1;
        before1 = here;
    }
}

void applyLcdFilter3(uint8_t* row, int32_t width)
{
    int32_t before = 0;
    for (int32_t j = 0; j < width; ++j) {
        const int32_t here = row[j];
        const int32_t after = j + 1 < width ? row[j + 1] : 0;
        row[j] = uint8_t((2 * (before + here + after) + 3) / 6);
        before = here;
    }
}

void packMonochrome(GlyphBitmap* bitmap, int32_t threshold)
{
    const int32_t width = bitmap->width;
    const int32_t packedBytes = (width + 7) / 8;
    for (int32_t row = 0; row < bitmap->height; ++row) {
        const uint8_t* in = bitmap->buffer + uint64_t(row) * uint64_t(bitmap->rowBytes);
        uint8_t* out = bitmap->buffer + uint64_t(row) * uint64_t(packedBytes);
        for (int32_t byte = 0; byte < packedBytes; ++byte) {
            uint8_t bits = 0;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const int32_t x = byte * 8 + bit;
                if (x < width && in[x] >= threshold)
                    bits |= uint8_t(0x80 >> bit);
            }
            out[byte] = bits;
        }
    }
    bitmap->rowBytes = packedBytes;
}

} // namespace fonts
