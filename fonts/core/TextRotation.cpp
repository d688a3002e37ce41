#include "fonts/core/TextRotation.h"

namespace fonts {

namespace {

// Wraps like the 32-bit arithmetic it stands for instead of overflowing.
int32_t negated(int32_t v)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

} // namespace

void rotateExtents(TextRotationCode code, int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    const int32_t oa = a, ob = b, oc = c, od = d;
    switch (code) {
    case 1:
        a = negated(oc), b = negated(od), c = ob, d = oa;
        break;
    case 2:
        a = negated(ob), b = negated(oa), c = negated(od), d = negated(oc);
        break;
    case 3:
        a = od, b = oc, c = negated(oa), d = negated(ob);
        break;
    default:
        break;
    }
}

} // namespace fonts
