#include "render/gpu/GPUEdge.h"

#include <algorithm>
#include <cmath>

namespace render {

float GPUEdge::yAt(float x) const
{
    if (x <= float(x0))
        return float(y0);
    if (x >= float(x1))
        return float(y1);
    if (straight())
        return float(double(y0) + double(y1 - y0) * (double(x) - x0) / double(x1 - x0));
    // x(t) = x0 + b t + a t^2 is monotone on [0, 1] once the builder has split the curve.
    const double a = double(x0) - 2.0 * cx + x1;
    const double b = 2.0 * (double(cx) - x0);
    const double c = double(x0) - x;
    double t;
    if (std::fabs(a) < 1e-9) {
        t = b != 0 ? -c / b : 0.0;
    } else {
        const double root = std::sqrt(std::max(0.0, b * b - 4 * a * c));
        const double q = -0.5 * (b + (b >= 0 ? root : -root));
        const double t1 = q / a;
        const double t2 = q != 0 ? c / q : t1;
        t = (t1 >= -1e-9 && t1 <= 1 + 1e-9) ? t1 : t2;
    }
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return float(u * u * y0 + 2 * t * u * cy + t * t * y1);
}

} // namespace render
