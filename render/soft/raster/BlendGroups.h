#pragma once

#include "display/render/RenderTransform.h"
#include "render/soft/raster/TransformTable.h"

#include <memory>

namespace render {

class ShaderInterpreter;

// A pass's copy of the blend layers one object is drawn inside, with each level's colour transform
// table made once. The object's fills point at it while the pass lasts; background jobs only read it.
struct GroupStack : display::TransformStack {
    std::unique_ptr<ColorTransformTable> tables[maxEntries];

    GroupStack(const display::TransformStack& stack, int32_t contentVersion);
    // The shader set a shader-mode level blends with, or null.
    ShaderInterpreter* shaderSetAt(int32_t level) const;
};

} // namespace render
