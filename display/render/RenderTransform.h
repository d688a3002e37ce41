#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"

#include <cstdint>

namespace display {

class SObject;
class Scale9Grid;

// The blend and colour layers an object is drawn inside, outermost first. Objects drawn inside one
// layer share its group id, which tells it from a sibling layer of the same blend mode.
struct TransformStack {
    static constexpr int maxEntries = 24;

    uint8_t count = 0;
    uint8_t blendModes[maxEntries] = {};
    bool hasColorTransform[maxEntries] = {};
    uint16_t groupIds[maxEntries] = {};
    ColorTransform colorTransforms[maxEntries];
    // The rasterizer's shader set a shader-mode layer blends with, owned by whoever pushed it; without
    // one the layer composites normally.
    void* blendShaders[maxEntries] = {};

    // False when the stack is full: the object then renders without its layer.
    bool push(uint8_t blendMode, const ColorTransform* colorTransform, uint16_t groupId = 0, void* blendShader = nullptr);
    void clear() { count = 0; }
};

// Object twips to device units, the colour transform and the layer stack of one drawing call.
struct RenderTransform {
    MATRIX matrix;
    ColorTransform colorTransform;
    TransformStack stack;
    // The scale-9 grid the object is drawn through instead of its matrix, or null; set per child
    // by the render walk and living as long as that child's step.
    const Scale9Grid* grid = nullptr;

    // This transform followed by the object's own matrix and colour transform.
    RenderTransform concatObject(const SObject& object) const;
};

} // namespace display
