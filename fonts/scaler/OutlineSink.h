#pragma once

#include "fonts/scaler/FixedBox.h"

#include <cstdint>

namespace fonts {

struct OutlinePoint
{
    int32_t x, y; // 16.16 device pixels
};

// One device-space element; pt0 is the current point, the end point of the previous element.
struct OutlineElement
{
    enum Operation : int32_t {
        kMove = 1,
        kLine = 2,
        kQuadratic = 3,
        kCubic = 4,
    };
    int32_t operation;
    OutlinePoint pt0, pt1, pt2, pt3;
};

// What both outline engines draw into: the outline buffer writer or the coverage rasterizer.
struct OutlineSink
{
    using Handler = void (*)(OutlineSink* sink, const OutlineElement* element);
    Handler move;
    Handler line;
    Handler quadratic;
    Handler cubic;
    FixedBox box;
    WindingAccumulator winding;

    void emit(const OutlineElement& element)
    {
        switch (element.operation) {
        case OutlineElement::kMove:
            move(this, &element);
            break;
        case OutlineElement::kLine:
            line(this, &element);
            break;
        case OutlineElement::kQuadratic:
            quadratic(this, &element);
            break;
        default:
            cubic(this, &element);
            break;
        }
    }
};

} // namespace fonts
