#pragma once

#include <algorithm>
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
    // Quarter turns are exact, so that a point turned into a view and back lands on its pixel.
    static AffineTransform rotation(double radians)
    {
        const auto exact = [](double value) {
            if (std::abs(value) < 1e-15)
                return 0.0;
            return std::abs(std::abs(value) - 1) < 1e-15 ? std::copysign(1.0, value) : value;
        };
        const double cosine = exact(std::cos(radians)), sine = exact(std::sin(radians));
        return {cosine, sine, -sine, cosine, 0, 0};
    }
    // CGRectApplyAffineTransform: the bounding box of the transformed corners.
    Rect applyToRect(const Rect& rect) const
    {
        const Point corners[] = {apply(Point {rect.x, rect.y}), apply(Point {rect.x + rect.width, rect.y}),
                                 apply(Point {rect.x, rect.y + rect.height}), apply(Point {rect.x + rect.width, rect.y + rect.height})};
        double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
        for (const Point& p : corners) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        return {left, top, right - left, bottom - top};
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
