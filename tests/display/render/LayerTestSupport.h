#pragma once

#include "codecs/PlayerRules.h"
#include "display/ColorTransform.h"
#include "display/SObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace displaytest {

// Changes of an object as the timeline or a script makes them, for tests of layers kept between frames.
inline void moveObjectBy(display::SObject* object, int32_t dx, int32_t dy)
{
    display::MATRIX m = object->matrix;
    m.tx += dx;
    m.ty += dy;
    object->setMatrix(m);
    object->modified(display::SObject::Changed);
}

inline void setObjectMatrix(display::SObject* object, const display::MATRIX& m)
{
    object->setMatrix(m);
    object->modified(display::SObject::Changed);
}

inline void recolour(display::SObject* object, display::ColorTransform::Channel channel, int16_t multiplier, int16_t offset)
{
    display::ColorTransform t;
    t.multiplier[channel] = multiplier;
    t.offset[channel] = offset;
    t.updateFlags();
    object->setColorTransform(t);
    object->modified(display::SObject::Changed);
}

// The child placed at depth under parent, null when there is none.
inline display::SObject* childAtDepth(display::SObject* parent, int32_t depth)
{
    for (display::SObject* child = parent->firstChild; child; child = child->nextSibling) {
        if (child->depth == depth)
            return child;
    }
    return nullptr;
}

// The largest difference of a channel between two frames. A layer's edges are composited twice (into
// the layer, then onto the stage), so they may round one step away from being drawn in one go.
inline int32_t largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int32_t largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int32_t shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int32_t((a[i] >> shift) & 0xff) - int32_t((b[i] >> shift) & 0xff)));
    return largest;
}

// The player's bitmap size rule with a side limit of the test's choosing.
struct SideLimit : codecs::PlayerRules {
    int32_t side = 100000;
    SideLimit() : PlayerRules(10) {}
    bool isBitmapSizeAllowed(int32_t width, int32_t height) const override { return width <= side && height <= side; }
};

} // namespace displaytest
