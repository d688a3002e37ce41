#pragma once

#include "display/Geometry.h"

namespace render {

// The 2 x 2 part of a matrix as floats, from 16.16 fixed point or float mode.
inline void matrixFloats(const display::MATRIX& m, float& a, float& b, float& c, float& d)
{
    if (m.isFloat()) {
        a = m.fa(), b = m.fb(), c = m.fc(), d = m.fd();
        return;
    }
    a = float(m.a) / 65536.0f, b = float(m.b) / 65536.0f, c = float(m.c) / 65536.0f, d = float(m.d) / 65536.0f;
}

} // namespace render
