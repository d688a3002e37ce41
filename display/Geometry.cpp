#include "display/Geometry.h"

#include "player/NumberUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace display {

namespace {

constexpr int32_t fixedOne = 0x10000;

int32_t saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t rintf32(float v)
{
    return saturate(std::llrint(v));
}

int32_t toFixed16(double v)
{
    return saturate(int64_t(std::clamp(std::trunc(v * 65536.0), -9.3e18, 9.3e18)));
}

int32_t wrapAdd(int32_t x, int32_t y)
{
    return int32_t(uint32_t(x) + uint32_t(y));
}

int32_t floatToFixedRounded(float v)
{
    return rintf32(v * 65536.0f);
}

float fixedToFloat(int32_t raw)
{
    return float(raw) * (1.0f / 65536.0f);
}

// sqrt(1 + (i/64)^2) in 12.20, for the interpolated vector length.
const std::array<int32_t, 66>& lengthTable()
{
    static const std::array<int32_t, 66> table = [] {
        std::array<int32_t, 66> t{};
        for (int i = 0; i <= 64; ++i)
            t[i] = int32_t(std::lround(std::sqrt(1.0 + (i / 64.0) * (i / 64.0)) * 1048576.0));
        t[65] = t[64];
        return t;
    }();
    return table;
}

const std::array<uint32_t, 256>& reciprocalTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 1; i < 256; ++i)
            t[i] = 65280 / i;
        return t;
    }();
    return table;
}

bool floatExponentZero(float f)
{
    return ((std::bit_cast<uint32_t>(f) >> 23) & 0xff) == 0;
}

int highestBit(uint32_t v)
{
    return 31 - std::countl_zero(v);
}

} // namespace

int32_t fixedDiv(int64_t n, int64_t d)
{
    if (d == 0)
        return n < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    const int64_t r = n * 131072 / d;
    int64_t half = r / 2;
    if (r & 1)
        half += r > 0 ? 1 : -1;
    return saturate(half);
}

void MATRIX::setFloats(float na, float nb, float nc, float nd)
{
    a = std::bit_cast<int32_t>(na);
    b = std::bit_cast<int32_t>(nb);
    c = std::bit_cast<int32_t>(nc);
    d = std::bit_cast<int32_t>(nd);
    mode = Float;
}

MATRIX MATRIX::identity(bool floatMode)
{
    MATRIX m;
    if (floatMode)
        m.setFloats(1, 0, 0, 1);
    return m;
}

MATRIX MATRIX::translation(int32_t ntx, int32_t nty, bool floatMode)
{
    MATRIX m = identity(floatMode);
    m.tx = ntx;
    m.ty = nty;
    return m;
}

MATRIX MATRIX::scaleFixed(int32_t na, int32_t nd)
{
    MATRIX m;
    m.a = na;
    m.d = nd;
    return m;
}

MATRIX MATRIX::scaleFloat(float na, float nd)
{
    MATRIX m;
    m.setFloats(na, 0, 0, nd);
    return m;
}

MATRIX MATRIX::rotationFixed(int32_t degrees16)
{
    MATRIX m;
    m.a = m.d = player::fixedCos(degrees16, 16, 16);
    m.b = player::fixedSin(degrees16, 16, 16);
    m.c = -m.b;
    return m;
}

MATRIX MATRIX::rotationFloat(float degrees)
{
    // 3.141592654 / 180 rather than the exact ratio: content relies on cos(90) not being 0.
    const double r = double(degrees) * 0.017453292522222223;
    const double s = std::sin(r);
    const double k = std::cos(r);
    MATRIX m;
    m.setFloats(float(k), float(s), -float(s), float(k));
    return m;
}

void MATRIX::set(int32_t ntx, int32_t nty, double na, double nb, double nc, double nd)
{
    if (isFloat()) {
        const uint32_t keep = mode;
        setFloats(float(na), float(nb), float(nc), float(nd));
        mode = keep;
    } else {
        a = toFixed16(na);
        b = toFixed16(nb);
        c = toFixed16(nc);
        d = toFixed16(nd);
    }
    tx = ntx;
    ty = nty;
}

std::array<float, 6> MATRIX::toFloats(const MATRIX& source)
{
    constexpr float fixedScale = 1.0f / 65536.0f;
    if (source.isFloat())
        return {source.fa(), source.fb(), source.fc(), source.fd(), float(source.tx), float(source.ty)};
    return {float(source.a) * fixedScale, float(source.b) * fixedScale, float(source.c) * fixedScale,
            float(source.d) * fixedScale, float(source.tx), float(source.ty)};
}

double MATRIX::getA() const { return isFloat() ? fa() : a / 65536.0; }
double MATRIX::getB() const { return isFloat() ? fb() : b / 65536.0; }
double MATRIX::getC() const { return isFloat() ? fc() : c / 65536.0; }
double MATRIX::getD() const { return isFloat() ? fd() : d / 65536.0; }

namespace {

void setCoefficient(const MATRIX& m, int32_t& slot, double v)
{
    const float f = float(v);
    slot = m.isFloat() ? std::bit_cast<int32_t>(f) : floatToFixedRounded(f);
}

} // namespace

void MATRIX::setA(double v) { setCoefficient(*this, a, v); }
void MATRIX::setB(double v) { setCoefficient(*this, b, v); }
void MATRIX::setC(double v) { setCoefficient(*this, c, v); }
void MATRIX::setD(double v) { setCoefficient(*this, d, v); }

void MATRIX::toFloat()
{
    if (isFloat())
        return;
    setFloats(fixedToFloat(a), fixedToFloat(b), fixedToFloat(c), fixedToFloat(d));
}

void MATRIX::toFixed()
{
    if (!isFloat())
        return;
    const float fa_ = fa(), fb_ = fb(), fc_ = fc(), fd_ = fd();
    a = floatToFixedRounded(fa_);
    b = floatToFixedRounded(fb_);
    c = floatToFixedRounded(fc_);
    d = floatToFixedRounded(fd_);
    mode = Fixed;
}

bool MATRIX::hasRotation() const
{
    if (isFloat())
        return fb() != 0.0f || fc() != 0.0f;
    return b != 0 || c != 0;
}

SPOINT MATRIX::deltaTransformPoint(SPOINT p) const
{
    if (isFloat()) {
        const float x = float(p.x), y = float(p.y);
        const float ax = fa() * x, cy = fc() * y, bx = fb() * x, dy = fd() * y;
        return {rintf32(ax + cy), rintf32(bx + dy)};
    }
    return {wrapAdd(fixedMul(a, p.x), fixedMul(c, p.y)), wrapAdd(fixedMul(d, p.y), fixedMul(b, p.x))};
}

SPOINT MATRIX::transformPoint(SPOINT p) const
{
    const SPOINT q = deltaTransformPoint(p);
    return {wrapAdd(tx, q.x), wrapAdd(ty, q.y)};
}

void MATRIX::transformPointFloat(float x, float y, float& outX, float& outY) const
{
    const float ax = fa() * x, cy = fc() * y, bx = fb() * x, dy = fd() * y;
    outX = (ax + cy) + float(tx);
    outY = (bx + dy) + float(ty);
}

SRECT MATRIX::transformRect(const SRECT& r) const
{
    if (r.isEmpty())
        return SRECT();
    SRECT out;
    for (int i = 0; i < 4; ++i)
        rectIncludePoint(out, transformPoint(rectPointAt(r, i)));
    return out;
}

void MATRIX::transformRectCorners(const SRECT& r, SPOINT out[3]) const
{
    out[0] = transformPoint({r.xmin, r.ymin});
    out[1] = transformPoint({r.xmax, r.ymin});
    out[2] = transformPoint({r.xmin, r.ymax});
}

MATRIX MATRIX::concat(MATRIX& first, MATRIX& second)
{
    MATRIX out;
    if (first.isFloat() || second.isFloat()) {
        first.toFloat();
        second.toFloat();
        const float a1 = first.fa(), b1 = first.fb(), c1 = first.fc(), d1 = first.fd();
        const float a2 = second.fa(), b2 = second.fb(), c2 = second.fc(), d2 = second.fd();
        const float aa = a1 * a2, bc = b1 * c2, ab = a1 * b2, bd = b1 * d2;
        const float ca = c1 * a2, dc = d1 * c2, cb = c1 * b2, dd = d1 * d2;
        out.setFloats(aa + bc, ab + bd, ca + dc, cb + dd);
        const float x = float(first.tx), y = float(first.ty);
        const float xa = x * a2, yc = y * c2, xb = x * b2, yd = y * d2;
        out.tx = wrapAdd(second.tx, rintf32(xa + yc));
        out.ty = wrapAdd(second.ty, rintf32(xb + yd));
        return out;
    }
    out.a = wrapAdd(fixedMul(first.a, second.a), fixedMul(first.b, second.c));
    out.b = wrapAdd(fixedMul(first.a, second.b), fixedMul(first.b, second.d));
    out.c = wrapAdd(fixedMul(first.c, second.a), fixedMul(first.d, second.c));
    out.d = wrapAdd(fixedMul(first.c, second.b), fixedMul(first.d, second.d));
    out.tx = wrapAdd(second.tx, wrapAdd(fixedMul(first.tx, second.a), fixedMul(first.ty, second.c)));
    out.ty = wrapAdd(second.ty, wrapAdd(fixedMul(first.tx, second.b), fixedMul(first.ty, second.d)));
    return out;
}

MATRIX MATRIX::concatFloat(const MATRIX& first, const MATRIX& second, bool roundHalfUp)
{
    MATRIX m1 = first, m2 = second;
    m1.toFloat();
    m2.toFloat();
    MATRIX out = concat(m1, m2);
    const float x = float(m1.tx), y = float(m1.ty);
    const float xa = x * m2.fa(), yc = y * m2.fc(), yd = y * m2.fd(), xb = x * m2.fb();
    const float fx = (float(m2.tx) + xa) + yc;
    const float fy = (float(m2.ty) + yd) + xb;
    auto round = [roundHalfUp](float v) { return roundHalfUp ? saturate(int64_t(std::floor(v + 0.5f))) : rintf32(v); };
    out.tx = round(fx);
    out.ty = round(fy);
    return out;
}

bool MATRIX::invert(MATRIX& out, bool floatMode) const
{
    if (isFloat()) {
        const float fa_ = fa(), fb_ = fb(), fc_ = fc(), fd_ = fd();
        const float x = float(tx), y = float(ty);
        if (hasRotation()) {
            const float ad = fa_ * fd_, bc = fb_ * fc_;
            const float det = ad - bc;
            if (det != 0.0f) {
                const float na = fd_ / det, nb = -fb_ / det, nc = -fc_ / det, nd = fa_ / det;
                const float cy = nc * y, xa = x * na, xb = x * nb, dy = nd * y;
                out.setFloats(na, nb, nc, nd);
                out.tx = -rintf32(cy + xa);
                out.ty = -rintf32(xb + dy);
                return true;
            }
        } else if (!floatExponentZero(fa_) && !floatExponentZero(fd_)) {
            const float na = 1.0f / fa_, nd = 1.0f / fd_;
            out.setFloats(na, 0, 0, nd);
            out.tx = -rintf32(na * x);
            out.ty = -rintf32(nd * y);
            return true;
        }
        out = identity(floatMode);
        return false;
    }
    if (!hasRotation()) {
        if (a == 0 || d == 0) {
            out = identity(floatMode);
            return false;
        }
        MATRIX m = scaleFixed(fixedDiv(fixedOne, a), fixedDiv(fixedOne, d));
        m.tx = -fixedMul(m.a, tx);
        m.ty = -fixedMul(m.d, ty);
        out = m;
        return true;
    }
    // Normalise the determinant so that it keeps its precision for large and small coefficients.
    const uint32_t e = uint32_t(std::abs(int64_t(a))) | uint32_t(std::abs(int64_t(b))) | uint32_t(std::abs(int64_t(c))) |
                       uint32_t(std::abs(int64_t(d)));
    const int f = std::max(0, 29 - highestBit(e));
    const int g = 32 - 2 * f;
    int64_t det;
    int s;
    if (g > 0) {
        const int64_t half = int64_t(1) << (g - 1);
        det = ((int64_t(a) * d + half) >> g) - ((int64_t(b) * c + half) >> g);
        s = 2 * f - 16;
    } else {
        det = int32_t(uint32_t(a) * uint32_t(d) - uint32_t(b) * uint32_t(c));
        s = 16;
    }
    if (det == 0) {
        out = identity(floatMode);
        return false;
    }
    auto scaled = [s](int32_t v) { return s >= 0 ? int64_t(v) * (int64_t(1) << s) : int64_t(v) >> -s; };
    auto divide = [det](int64_t v) { return v == 0 ? 0 : fixedDiv(v, det); };
    MATRIX m;
    m.a = divide(scaled(d));
    m.b = -divide(scaled(b));
    m.c = -divide(scaled(c));
    m.d = divide(scaled(a));
    const SPOINT t = m.deltaTransformPoint({tx, ty});
    m.tx = -t.x;
    m.ty = -t.y;
    out = m;
    return true;
}

MATRIX MATRIX::mapRectToRect(const SRECT& src, const SRECT& dst, bool floatMode)
{
    const int32_t sw = std::max(1, src.xmax - src.xmin);
    const int32_t sh = std::max(1, src.ymax - src.ymin);
    MATRIX m;
    if (floatMode) {
        const float na = float(dst.xmax - dst.xmin) / float(sw);
        const float nd = float(dst.ymax - dst.ymin) / float(sh);
        m.setFloats(na, 0, 0, nd);
        const float ax = float(src.xmin) * na, dy = float(src.ymax) * nd;
        m.tx = rintf32(float(dst.xmin) - ax);
        m.ty = rintf32(float(dst.ymax) - dy);
        return m;
    }
    m.a = dst.xmin == dst.xmax ? 0 : fixedDiv(dst.xmax - dst.xmin, sw);
    m.d = dst.ymin == dst.ymax ? 0 : fixedDiv(dst.ymax - dst.ymin, sh);
    m.tx = dst.xmin - fixedMul(src.xmin, m.a);
    m.ty = dst.ymax - fixedMul(src.ymax, m.d);
    return m;
}

MATRIX MATRIX::mapTriangleToTriangle(const SPOINT src[3], const SPOINT dst[3])
{
    auto frame = [](const SPOINT p[3]) {
        FloatMatrix m;
        m.a = float(p[1].x - p[0].x);
        m.b = float(p[1].y - p[0].y);
        m.c = float(p[2].x - p[0].x);
        m.d = float(p[2].y - p[0].y);
        m.tx = float(p[0].x);
        m.ty = float(p[0].y);
        return m;
    };
    const FloatMatrix f = FloatMatrix::concat(frame(src).invert(), frame(dst));
    MATRIX m;
    m.setFloats(f.a, f.b, f.c, f.d);
    m.tx = rintf32(f.tx);
    m.ty = rintf32(f.ty);
    return m;
}

int32_t MATRIX::scaleLineWidth(int32_t width) const
{
    const int32_t length = pointLength(deltaTransformPoint({width, width}));
    if (length <= 0 && width > 0)
        return 1;
    return int32_t((int64_t(length) * 46341 + 0x8000) >> 16);
}

void MATRIX::decompose(int32_t& scaleX, int32_t& scaleY, int32_t& rotation, bool* skewed) const
{
    const int32_t ra = saturate(std::llrint(getA() * 65536)), rb = saturate(std::llrint(getB() * 65536));
    const int32_t rc = saturate(std::llrint(getC() * 65536)), rd = saturate(std::llrint(getD() * 65536));
    scaleX = pointLength({ra, rb});
    scaleY = pointLength({rc, rd});
    rotation = player::fixedAtan2(rb, ra, 16, 16);
    if (!skewed)
        return;
    MATRIX copy = *this;
    copy.tx = copy.ty = 0;
    copy.toFixed();
    MATRIX scale = scaleFixed(scaleX, scaleY);
    MATRIX rotate = rotationFixed(rotation);
    const MATRIX p = concat(scale, rotate);
    const int32_t tolerance = std::max(16, std::min(scaleX, scaleY) >> 8);
    auto near = [tolerance](int32_t u, int32_t v) { return std::abs(int64_t(u) - v) <= tolerance; };
    *skewed = !(near(p.a, copy.a) && near(p.b, copy.b) && near(p.c, copy.c) && near(p.d, copy.d) && near(p.tx, copy.tx) &&
                near(p.ty, copy.ty));
}

bool MATRIX::isIdentity() const
{
    if (tx != 0 || ty != 0)
        return false;
    if (isFloat())
        return fa() == 1.0f && fd() == 1.0f && fb() == 0.0f && fc() == 0.0f;
    return a == fixedOne && d == fixedOne && b == 0 && c == 0;
}

bool MATRIX::isNearIdentity() const
{
    if (isFloat()) {
        constexpr double limit = 1.0 / 4096;
        return std::fabs(double(fa()) - 1) <= limit && std::fabs(double(fb())) <= limit && std::fabs(double(fc())) <= limit &&
               std::fabs(double(fd()) - 1) <= limit;
    }
    return std::abs(int64_t(a) - fixedOne) <= 16 && std::abs(int64_t(b)) <= 16 && std::abs(int64_t(c)) <= 16 &&
           std::abs(int64_t(d) - fixedOne) <= 16;
}

bool MATRIX::isScaleOnly() const
{
    if (isFloat()) {
        constexpr double limit = 1.0 / 4096;
        return std::fabs(double(fb())) <= limit && std::fabs(double(fc())) <= limit && fa() > 0 && fd() > 0;
    }
    return std::abs(int64_t(b)) <= 16 && std::abs(int64_t(c)) <= 16 && a > 0 && d > 0;
}

bool MATRIX::isRotatedOrSkewed() const
{
    if (!hasRotation())
        return false;
    if (isFloat())
        return !(fa() == 0.0f && fd() == 0.0f);
    return !(a == 0 && d == 0);
}

bool MATRIX::equalsWithin(MATRIX& other, int32_t tolerance) const
{
    if (isFloat()) {
        other.toFloat();
        const double limit = tolerance / 65536.0;
        auto near = [limit](double u, double v) { return std::fabs(u - v) <= limit; };
        return near(fa(), other.fa()) && near(fb(), other.fb()) && near(fc(), other.fc()) && near(fd(), other.fd()) &&
               near(tx, other.tx) && near(ty, other.ty);
    }
    other.toFixed();
    auto near = [tolerance](int32_t u, int32_t v) { return std::abs(int64_t(u) - v) <= tolerance; };
    return near(a, other.a) && near(b, other.b) && near(c, other.c) && near(d, other.d) && near(tx, other.tx) &&
           near(ty, other.ty);
}

bool MATRIX::linearEquals(MATRIX& m, MATRIX& n, bool floatMode)
{
    if (floatMode) {
        m.toFloat();
        n.toFloat();
        return m.fa() == n.fa() && m.fb() == n.fb() && m.fc() == n.fc() && m.fd() == n.fd();
    }
    m.toFixed();
    n.toFixed();
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d;
}

MATRIX MATRIX::interpolate(MATRIX& from, MATRIX& to, int32_t t, bool floatMode)
{
    MATRIX out;
    if (floatMode) {
        from.toFloat();
        to.toFloat();
        const float ft = float(t) * (1.0f / 65536.0f);
        auto lerp = [ft](float u, float v) { return u + (v - u) * ft; };
        out.setFloats(lerp(from.fa(), to.fa()), lerp(from.fb(), to.fb()), lerp(from.fc(), to.fc()), lerp(from.fd(), to.fd()));
    } else {
        from.toFixed();
        to.toFixed();
        auto lerp = [t](int32_t u, int32_t v) { return u + fixedMul(v - u, t); };
        out.a = lerp(from.a, to.a);
        out.b = lerp(from.b, to.b);
        out.c = lerp(from.c, to.c);
        out.d = lerp(from.d, to.d);
    }
    out.tx = from.tx + fixedMul(to.tx - from.tx, t);
    out.ty = from.ty + fixedMul(to.ty - from.ty, t);
    return out;
}

int32_t pointLength(SPOINT v)
{
    auto magnitude = [](int32_t u) {
        return u == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(u);
    };
    const int32_t x = magnitude(v.x), y = magnitude(v.y);
    const int32_t big = std::max(x, y), small = std::min(x, y);
    if (big == 0)
        return 0;
    const int32_t q = small == 0 ? 0 : fixedDiv(small, big);
    const int32_t i = q >> 10, f = q & 1023;
    const auto& table = lengthTable();
    const int32_t k = ((1024 - f) * table[i] + f * table[i + 1]) >> 14;
    return int32_t((int64_t(big) * k + 0x8000) >> 16);
}

int32_t approxLength(SPOINT v)
{
    const int32_t x = std::abs(v.x), y = std::abs(v.y);
    return x + y - (std::min(x, y) >> 1);
}

int32_t approxDistance(SPOINT p, SPOINT q)
{
    return approxLength({p.x - q.x, p.y - q.y});
}

int32_t pointDistance(SPOINT p, SPOINT q)
{
    return pointLength({p.x - q.x, p.y - q.y});
}

SPOINT pointMidpoint(SPOINT p, SPOINT q)
{
    return {int32_t((int64_t(p.x) + q.x) >> 1), int32_t((int64_t(p.y) + q.y) >> 1)};
}

int32_t pointAngle(SPOINT p, SPOINT q)
{
    return player::fixedAtan2(p.y - q.y, p.x - q.x, 16, 16);
}

SPOINT pointOnCircle(int32_t radius, int32_t degrees16, SPOINT centre)
{
    return {centre.x + fixedMul(player::fixedCos(degrees16, 16, 16), radius),
            centre.y + fixedMul(radius, player::fixedSin(degrees16, 16, 16))};
}

void setVectorLength(SPOINT& v, int32_t length)
{
    if (v.x == 0 && v.y == 0)
        return;
    const float x = float(v.x), y = float(v.y);
    const float xx = x * x, yy = y * y;
    const float s = float(length) / std::sqrt(xx + yy);
    v.x = rintf32(x * s);
    v.y = rintf32(y * s);
}

SPOINT rectPointAt(const SRECT& r, int index)
{
    const int32_t mx = (r.xmin + r.xmax) >> 1, my = (r.ymin + r.ymax) >> 1;
    switch (index) {
    case 0: return {r.xmin, r.ymax};
    case 1: return {r.xmax, r.ymax};
    case 2: return {r.xmax, r.ymin};
    case 3: return {r.xmin, r.ymin};
    case 4: return {mx, r.ymax};
    case 5: return {r.xmax, my};
    case 6: return {mx, r.ymin};
    case 7: return {r.xmin, my};
    default: return {mx, my};
    }
}

SRECT rectHuge()
{
    return {-0x400000, 0x3fffff, -0x400000, 0x3fffff};
}

void rectGrowLike(SRECT& r, const SRECT& oldReference, const SRECT& newReference)
{
    const int32_t wide = oldReference.xmax - oldReference.xmin, high = oldReference.ymax - oldReference.ymin;
    const int32_t W = wide ? wide : 1, H = high ? high : 1;
    const int64_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    r.xmin += int32_t((newReference.xmin - oldReference.xmin) * w / W);
    r.xmax += int32_t((newReference.xmax - oldReference.xmax) * w / W);
    r.ymin += int32_t((newReference.ymin - oldReference.ymin) * h / H);
    r.ymax += int32_t((newReference.ymax - oldReference.ymax) * h / H);
}

SRECT rectUnion(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

SRECT rectIntersect(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty() || b.isEmpty())
        return SRECT();
    const SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    if (r.xmax < r.xmin || r.ymax < r.ymin)
        return SRECT();
    return r;
}

void rectIncludePoint(SRECT& r, SPOINT p)
{
    if (r.isEmpty()) {
        r = {p.x, p.x, p.y, p.y};
        return;
    }
    if (p.x < r.xmin)
        r.xmin = p.x;
    else if (p.x > r.xmax)
        r.xmax = p.x;
    if (p.y < r.ymin)
        r.ymin = p.y;
    else if (p.y > r.ymax)
        r.ymax = p.y;
}

bool rectNearlyEqual(const SRECT& a, const SRECT& b, int32_t tolerance)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    auto near = [tolerance](int32_t u, int32_t v) { return std::abs(int64_t(u) - v) <= tolerance; };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

void rectInset(SRECT& r, int32_t d)
{
    if (r.isEmpty())
        return;
    r.xmin += d;
    r.xmax -= d;
    r.ymin += d;
    r.ymax -= d;
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        r.setEmpty();
}

void rectInflate(SRECT& r, int32_t d)
{
    rectInset(r, -d);
}

SRECT rectLerp(const SRECT& a, const SRECT& b, int32_t t)
{
    auto lerp = [t](int32_t u, int32_t v) { return u + fixedMul(v - u, t); };
    return {lerp(a.xmin, b.xmin), lerp(a.xmax, b.xmax), lerp(a.ymin, b.ymin), lerp(a.ymax, b.ymax)};
}

void lerp16x4(const uint16_t a[4], const uint16_t b[4], int32_t t, uint16_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint16_t(a[i] + fixedMul(int32_t(b[i]) - a[i], t));
}

void colorLerp(const uint8_t a[4], const uint8_t b[4], int32_t t, uint8_t out[4])
{
    for (int i = 0; i < 4; ++i) {
        if (t <= 0)
            out[i] = a[i];
        else if (t >= 0x10000)
            out[i] = b[i];
        else
            out[i] = uint8_t(a[i] + fixedMul(int32_t(b[i]) - a[i], t));
    }
}

uint32_t scalePixelByAlpha(uint32_t pixel, uint32_t alpha)
{
    alpha &= 0xff;
    if (alpha == 255)
        return pixel;
    if (alpha == 0)
        return 0;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t t = ((pixel >> shift) & 0xff) * alpha;
        out |= (((t + ((t + 127) >> 8) + 128) >> 8) & 0xff) << shift;
    }
    return out;
}

uint32_t unpremultiplyPixel(uint32_t pixel)
{
    const uint32_t alpha = pixel >> 24;
    if (pixel == 0 || alpha == 255)
        return pixel;
    const uint32_t k = reciprocalTable()[alpha];
    uint32_t out = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((k * ((pixel >> shift) & 0xff) + 127) >> 8) & 0xff) << shift;
    return out;
}

double degreesToRadians(double degrees)
{
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

bool FloatRect::isEmpty() const
{
    return xmin == emptyEdge || ymin == emptyEdge || xmax == emptyEdge || ymax == emptyEdge;
}

void FloatRect::includePoint(float x, float y)
{
    if (isEmpty()) {
        xmin = xmax = x;
        ymin = ymax = y;
        return;
    }
    if (x < xmin)
        xmin = x;
    else if (x > xmax)
        xmax = x;
    if (y < ymin)
        ymin = y;
    else if (y > ymax)
        ymax = y;
}

SRECT FloatRect::toSRECT() const
{
    return {int32_t(std::lrint(xmin)), int32_t(std::lrint(xmax)), int32_t(std::lrint(ymin)), int32_t(std::lrint(ymax))};
}

FloatMatrix FloatMatrix::invert() const
{
    FloatMatrix out;
    if (b == 0 && c == 0) {
        out.a = 1 / a;
        out.d = 1 / d;
        out.tx = -tx / a;
        out.ty = -ty / d;
        return out;
    }
    const float det = a * d - b * c;
    if (det == 0)
        return out;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.c * ty + out.a * tx);
    out.ty = -(out.b * tx + out.d * ty);
    return out;
}

FloatMatrix FloatMatrix::concat(const FloatMatrix& m, const FloatMatrix& n)
{
    FloatMatrix out;
    if (m.b == 0 && m.c == 0 && n.b == 0 && n.c == 0) {
        out.a = m.a * n.a;
        out.d = m.d * n.d;
        out.tx = m.tx * n.a + n.tx;
        out.ty = m.ty * n.d + n.ty;
        return out;
    }
    out.a = m.a * n.a + m.b * n.c;
    out.b = m.a * n.b + m.b * n.d;
    out.c = m.c * n.a + m.d * n.c;
    out.d = m.c * n.b + m.d * n.d;
    out.tx = m.tx * n.a + m.ty * n.c + n.tx;
    out.ty = m.tx * n.b + m.ty * n.d + n.ty;
    return out;
}

} // namespace display
