#pragma once

#include <cmath>

namespace platform::cg {

struct Point
{
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size
{
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect
{
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// CGAffineTransform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    void apply(double x, double y, double& outX, double& outY) const
    {
        const Point p = apply(Point{x, y});
        outX = p.x;
        outY = p.y;
    }
    // `first`, then `second` (CGAffineTransformConcat(first, second)).
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& second)
    {
        return {first.a * second.a + first.b * second.c,
                first.a * second.b + first.b * second.d,
                first.c * second.a + first.d * second.c,
                first.c * second.b + first.d * second.d,
                first.tx * second.a + first.ty * second.c + second.tx,
                first.tx * second.b + first.ty * second.d + second.ty};
    }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians)
    {
        const double cosine = std::cos(radians), sine = std::sin(radians);
        return {cosine, sine, -sine, cosine, 0, 0};
    }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // A singular transform answers itself, as CGAffineTransformInvert does.
    AffineTransform inverted() const
    {
        const double determinant = a * d - b * c;
        if (determinant == 0)
            return *this;
        return {d / determinant,           -b / determinant, -c / determinant, a / determinant,
                (c * ty - d * tx) / determinant, (b * tx - a * ty) / determinant};
    }
    bool operator==(const AffineTransform&) const = default;
};

} // namespace platform::cg
