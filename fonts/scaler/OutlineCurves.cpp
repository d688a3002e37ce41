#include "fonts/scaler/OutlineCurves.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/scaler/ScalerMath.h"

#include <cstdlib>

namespace fonts {

namespace {

constexpr int32_t kThree = 3 << 16;
constexpr int32_t kMaxFlattenDepth = 10;
// Control boxes this wide are halved before the 16-bit stage so that 1/256-pixel units fit.
constexpr int32_t kWideSpan = 0x7f0000;
constexpr int32_t kLocalLevels = 5;
constexpr int32_t kFlatTolerance = 150;

int64_t roundedDivide(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

// Cubic in power form: B(t) = p0 + c1·t + c2·t² + c3·t³, per axis.
struct PowerForm
{
    int64_t p0, c1, c2, c3;

    PowerForm(int64_t a, int64_t b, int64_t c, int64_t d)
        : p0(a), c1(3 * (b - a)), c2(3 * (c - 2 * b + a)), c3(d - 3 * c + 3 * b - a)
    {
    }
    // B(k/n)·n³ and B'(k/n)·n², exact.
    int64_t valueTimesCube(int64_t k, int64_t n) const
    {
        return p0 * n * n * n + c1 * k * n * n + c2 * k * k * n + c3 * k * k * k;
    }
    int64_t slopeTimesSquare(int64_t k, int64_t n) const { return c1 * n * n + 2 * c2 * k * n + 3 * c3 * k * k; }
};

// The piece count: 10·n³ whole pixels of third difference per n pieces.
int64_t pieceCount(const OutlineElement& c)
{
    static constexpr int32_t kLimits[] = {1,    80,    270,   640,   1250,  2160,  3430, 5120,
                                          7290, 10000, 13310, 17280, 21970, 27440, 65535};
    const int64_t dx = std::llabs(int64_t{c.pt3.x} - 3 * int64_t{c.pt2.x} + 3 * int64_t{c.pt1.x} - c.pt0.x);
    const int64_t dy = std::llabs(int64_t{c.pt3.y} - 3 * int64_t{c.pt2.y} + 3 * int64_t{c.pt1.y} - c.pt0.y);
    const int64_t pixels = ((dx > dy ? dx : dy) + 0xffff) >> 16;
    for (int64_t i = 0; i < 15; ++i)
        if (kLimits[i] >= pixels)
            return i + 1;
    return 15;
}

void emitLine(OutlineSink* sink, OutlinePoint& current, OutlinePoint to)
{
    OutlineElement line{OutlineElement::kLine, current, to, {}, {}};
    sink->line(sink, &line);
    current = to;
}

// Lines for a cubic whose control box spans fewer than 127 pixels.
void flattenNarrow(OutlineSink* sink, const OutlineElement& c)
{
    const OutlinePoint* points[] = {&c.pt0, &c.pt1, &c.pt2, &c.pt3};
    int32_t minX = c.pt0.x, minY = c.pt0.y;
    for (const OutlinePoint* p : points) {
        minX = p->x < minX ? p->x : minX;
        minY = p->y < minY ? p->y : minY;
    }
    // Pieces pending, last first; each is 4 points of (x, y) in 1/256 pixel and its level.
    struct Piece
    {
        int32_t x[4], y[4];
        int32_t level;
    };
    Piece stack[kLocalLevels + 1];
    int32_t top = 0;
    for (int i = 0; i < 4; ++i) {
        stack[0].x[i] = (points[i]->x - minX) >> 8;
        stack[0].y[i] = (points[i]->y - minY) >> 8;
    }
    stack[0].level = 0;
    OutlinePoint current = c.pt0;
    while (top >= 0) {
        Piece& piece = stack[top];
        if (piece.level < kLocalLevels) {
            const auto flat = [](const int32_t* v) {
                const bool monotone = (v[0] <= v[1] && v[1] <= v[2] && v[2] <= v[3]) ||
                                      (v[0] >= v[1] && v[1] >= v[2] && v[2] >= v[3]);
                const int32_t span = std::abs(v[3] - v[0]);
                return monotone && std::abs(span - 3 * std::abs(v[1] - v[0])) <= kFlatTolerance &&
                       std::abs(2 * span - 3 * std::abs(v[2] - v[0])) <= kFlatTolerance;
            };
            if (!flat(piece.x) || !flat(piece.y)) {
                // De Casteljau at t = 0.5: the second half goes below the first on the stack.
                Piece first, second;
                const auto split = [](const int32_t* v, int32_t* a, int32_t* b) {
                    const int32_t m01 = (v[0] + v[1]) >> 1, m12 = (v[1] + v[2]) >> 1, m23 = (v[2] + v[3]) >> 1;
                    const int32_t m012 = (m01 + m12) >> 1, m123 = (m12 + m23) >> 1;
                    const int32_t mid = (m012 + m123) >> 1;
                    a[0] = v[0], a[1] = m01, a[2] = m012, a[3] = mid;
                    b[0] = mid, b[1] = m123, b[2] = m23, b[3] = v[3];
                };
                split(piece.x, first.x, second.x);
                split(piece.y, first.y, second.y);
                first.level = second.level = piece.level + 1;
                stack[top] = second;
                stack[++top] = first;
                continue;
            }
        }
        const bool last = top == 0;
        const OutlinePoint end =
            last ? c.pt3 : OutlinePoint{minX + piece.x[3] * 256, minY + piece.y[3] * 256};
        emitLine(sink, current, end);
        --top;
    }
}

} // namespace

OutlineElement raiseQuadratic(const OutlineElement& q)
{
    OutlineElement cubic{OutlineElement::kCubic, q.pt0, {}, {}, q.pt2};
    cubic.pt1 = {q.pt1.x + FixedDiv(q.pt0.x - q.pt1.x, kThree), q.pt1.y + FixedDiv(q.pt0.y - q.pt1.y, kThree)};
    cubic.pt2 = {q.pt1.x + FixedDiv(q.pt2.x - q.pt1.x, kThree), q.pt1.y + FixedDiv(q.pt2.y - q.pt1.y, kThree)};
    return cubic;
}

void convertCubicToQuadratics(OutlineSink* sink, const OutlineElement& c)
{
    const int64_t n = pieceCount(c);
    const PowerForm fx(c.pt0.x, c.pt1.x, c.pt2.x, c.pt3.x);
    const PowerForm fy(c.pt0.y, c.pt1.y, c.pt2.y, c.pt3.y);
    const int64_t cube = n * n * n;
    // Control of piece k: (B0 + B1)/2 + (B'0 − B'1)/(4n); over n³ that is (v0 + v1)/2 + (s0 − s1)/4.
    OutlinePoint start = c.pt0;
    for (int64_t k = 1; k <= n; ++k) {
        OutlineElement q{OutlineElement::kQuadratic, start, {}, c.pt3, {}};
        if (k < n)
            q.pt2 = {saturateToInt32(roundedDivide(fx.valueTimesCube(k, n), cube)),
                     saturateToInt32(roundedDivide(fy.valueTimesCube(k, n), cube))};
        const auto control = [&](const PowerForm& f) {
            const int64_t sum = 2 * (f.valueTimesCube(k - 1, n) + f.valueTimesCube(k, n)) +
                                (f.slopeTimesSquare(k - 1, n) - f.slopeTimesSquare(k, n));
            return saturateToInt32(roundedDivide(sum, 4 * cube));
        };
        q.pt1 = {control(fx), control(fy)};
        sink->quadratic(sink, &q);
        start = q.pt2;
    }
}

bool flattenCubic(OutlineSink* sink, const OutlineElement& c, int32_t depth)
{
    if (depth > kMaxFlattenDepth)
        return false;
    const int64_t xs[] = {c.pt0.x, c.pt1.x, c.pt2.x, c.pt3.x};
    const int64_t ys[] = {c.pt0.y, c.pt1.y, c.pt2.y, c.pt3.y};
    int64_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        minX = xs[i] < minX ? xs[i] : minX;
        maxX = xs[i] > maxX ? xs[i] : maxX;
        minY = ys[i] < minY ? ys[i] : minY;
        maxY = ys[i] > maxY ? ys[i] : maxY;
    }
    if (maxX - minX < kWideSpan && maxY - minY < kWideSpan) {
        flattenNarrow(sink, c);
        return true;
    }
    const auto half = [](int64_t a, int64_t b) { return int32_t((a + b) >> 1); };
    const auto mid = [&](const OutlinePoint& a, const OutlinePoint& b) {
        return OutlinePoint{half(a.x, b.x), half(a.y, b.y)};
    };
    const OutlinePoint m01 = mid(c.pt0, c.pt1), m12 = mid(c.pt1, c.pt2), m23 = mid(c.pt2, c.pt3);
    const OutlinePoint m012 = mid(m01, m12), m123 = mid(m12, m23), m = mid(m012, m123);
    const OutlineElement first{OutlineElement::kCubic, c.pt0, m01, m012, m};
    const OutlineElement second{OutlineElement::kCubic, m, m123, m23, c.pt3};
    return flattenCubic(sink, first, depth + 1) && flattenCubic(sink, second, depth + 1);
}

} // namespace fonts
