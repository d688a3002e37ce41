#include "display/Scale9Grid.h"

#include "display/Layer3DRecord.h"
#include "display/Matrix4.h"
#include "display/SObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace display {

namespace {

// The x and y scales of a 3-D transform: the lengths of its first two rows once the second is made square
// to the first. A transform that flattens the plane leaves them at 1.
void layerScales(const Layer3DRecord& record, double& x, double& y)
{
    Matrix4 m;
    std::copy(std::begin(record.matrix), std::end(record.matrix), m.m);
    float translation[4], scale[3];
    Matrix4 rotation;
    if (!Matrix4::decompose(m, translation, rotation, scale) || !(scale[0] > 0) || !(scale[1] > 0))
        return;
    x = scale[0];
    y = scale[1];
}

MATRIX scaledLinearPart(const MATRIX& m, double x, double y)
{
    MATRIX out = m;
    if (m.isFloat()) {
        out.setFloats(float(m.fa() * x), 0, 0, float(m.fd() * y));
    } else {
        out.a = int32_t(std::clamp(std::lrint(m.a * x), 1L, long(INT32_MAX)));
        out.d = int32_t(std::clamp(std::lrint(m.d * y), 1L, long(INT32_MAX)));
    }
    return out;
}

// An edge laid out at scale, brought back to the placement's own scale about its origin.
int32_t unscaled(int32_t edge, int32_t origin, double scale)
{
    if (scale == 1)
        return edge;
    const double v = origin + (double(edge) - origin) / scale;
    return int32_t(std::clamp(std::lrint(v), long(INT32_MIN), long(INT32_MAX)));
}

} // namespace

void Scale9Grid::init(bool floatMode, const MATRIX& outerMatrix)
{
    grid.setEmpty();
    for (MATRIX& cell : cells)
        cell = MATRIX::identity(floatMode);
    outer = outerMatrix;
    inner = MATRIX::identity(floatMode);
}

bool Scale9Grid::computeCells(const SObject& owner, const MATRIX& placement, const MATRIX& outerMatrix, const SRECT& R)
{
    outer = outerMatrix;
    grid = R;
    if (R.isEmpty() || R.xmin >= R.xmax || R.ymin >= R.ymax)
        return false;
    MATRIX M = placement;
    if (M.isFloat()) {
        constexpr double limit = 1.0 / 4096;
        if (std::fabs(double(M.fb())) > limit || std::fabs(double(M.fc())) > limit || !(M.fa() > 0) || !(M.fd() > 0))
            return false;
        M.setFloats(M.fa(), 0, 0, M.fd());
    } else {
        if (std::abs(int64_t(M.b)) > 16 || std::abs(int64_t(M.c)) > 16 || M.a <= 0 || M.d <= 0)
            return false;
        M.b = M.c = 0;
    }
    // A 3-D layer's scale is in its 3-D transform, which applies after the cells: they lay the content out
    // at that scale and take it back off, so that the corners come out at their own size.
    double scaleX = 1, scaleY = 1;
    if (const Layer3DRecord* record = owner.transform3D())
        layerScales(*record, scaleX, scaleY);
    if (scaleX != 1 || scaleY != 1)
        M = scaledLinearPart(M, scaleX, scaleY);
    const SRECT B = owner.contentBounds();
    if (B.isEmpty())
        return false;
    const int32_t left = R.xmin - B.xmin, right = B.xmax - R.xmax, top = R.ymin - B.ymin, bottom = B.ymax - R.ymax;
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0)
        return false;
    const SPOINT ef = M.transformPoint({B.xmin, B.ymin});
    const SPOINT gh = M.transformPoint({B.xmax, B.ymax});

    // Margins are added in the parent's coordinates unscaled; when they do not fit they shrink together.
    auto edges = [](int32_t lo, int32_t hi, int32_t before, int32_t after, int32_t out[4]) {
        out[0] = lo;
        out[1] = lo + before;
        out[2] = hi - after;
        out[3] = hi;
        if (out[1] < out[2])
            return;
        const int32_t k = lo == hi ? 0 : fixedDiv(int64_t(hi - lo), int64_t(before) + after + 1);
        out[1] = lo + fixedMul(k, before);
        out[2] = hi - fixedMul(k, after);
    };
    int32_t X[4], Y[4];
    edges(ef.x, gh.x, left, right, X);
    edges(ef.y, gh.y, top, bottom, Y);
    for (int32_t i = 0; i < 4; ++i) {
        X[i] = unscaled(X[i], M.tx, scaleX);
        Y[i] = unscaled(Y[i], M.ty, scaleY);
    }
    const int32_t srcX[4] = {B.xmin, R.xmin, R.xmax, B.xmax};
    const int32_t srcY[4] = {B.ymin, R.ymin, R.ymax, B.ymax};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const SRECT src{srcX[column], srcX[column + 1], srcY[row], srcY[row + 1]};
            const SRECT dst{X[column], X[column + 1], Y[row], Y[row + 1]};
            cells[3 * row + column] = MATRIX::mapRectToRect(src, dst, M.isFloat());
        }
    }
    return true;
}

int Scale9Grid::cellOf(SPOINT p) const
{
    const int row = p.y <= grid.ymin ? 0 : (p.y >= grid.ymax ? 2 : 1);
    const int column = p.x <= grid.xmin ? 0 : (p.x >= grid.xmax ? 2 : 1);
    return 3 * row + column;
}

SPOINT Scale9Grid::mapPoint(SPOINT p) const
{
    const SPOINT local = inner.transformPoint(p);
    return outer.transformPoint(cells[cellOf(local)].transformPoint(local));
}

void Scale9Grid::mapPointFloat(float x, float y, float& outX, float& outY) const
{
    auto apply = [](MATRIX m, float px, float py, float& ox, float& oy) {
        m.toFloat();
        m.transformPointFloat(px, py, ox, oy);
    };
    float ix, iy, cx, cy;
    apply(inner, x, y, ix, iy);
    const SPOINT rounded {int32_t(std::lrint(ix)), int32_t(std::lrint(iy))};
    apply(cells[cellOf(rounded)], ix, iy, cx, cy);
    apply(outer, cx, cy, outX, outY);
}

void Scale9Grid::mapCorners(const SRECT& r, SPOINT out[3]) const
{
    out[0] = mapPoint({r.xmin, r.ymin});
    out[1] = mapPoint({r.xmax, r.ymin});
    out[2] = mapPoint({r.xmin, r.ymax});
}

SRECT Scale9Grid::mapRect(const SRECT& r) const
{
    SRECT out;
    if (r.isEmpty())
        return out;
    for (int i = 0; i < 4; ++i)
        rectIncludePoint(out, mapPoint(rectPointAt(r, i)));
    return out;
}

SRECT Scale9Grid::mapBounds(const SRECT& r) const
{
    return r.isEmpty() ? r : mapOwnerRect(inner.transformRect(r));
}

SRECT Scale9Grid::mapOwnerRect(const SRECT& r) const
{
    if (r.isEmpty())
        return r;
    // Each cell scales and moves the axes apart, and the cells follow each other on both: the box's
    // two far corners map onto the far corners of its image.
    const SPOINT low = cells[cellOf({r.xmin, r.ymin})].transformPoint({r.xmin, r.ymin});
    const SPOINT high = cells[cellOf({r.xmax, r.ymax})].transformPoint({r.xmax, r.ymax});
    return outer.transformRect({low.x, high.x, low.y, high.y});
}

int32_t Scale9Grid::scaleLength(int32_t length) const
{
    MATRIX first = inner, second = outer;
    return MATRIX::concat(first, second).scaleLineWidth(length);
}

} // namespace display
