#include "render/soft/raster/BlendGroups.h"

#include "render/soft/raster/FillPainter.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/shader/ShaderInterpreter.h"

#include <algorithm>

namespace render {

GroupStack::GroupStack(const display::TransformStack& stack, int32_t contentVersion) : display::TransformStack(stack)
{
    for (int32_t level = 0; level < count; ++level) {
        // Group colours are premultiplied: the tables un-premultiply before they apply.
        if (hasColorTransform[level])
            tables[level] = makeTransformTable(contentVersion, colorTransforms[level], true);
        // Every painting thread's instance takes its inputs now, before bands run in parallel.
        if (auto* set = shaderSetAt(level))
            for (int32_t slot = 1; slot < ShaderInterpreter::slots; ++slot)
                ShaderInterpreter::instanceFor(set, slot);
    }
}

ShaderInterpreter* GroupStack::shaderSetAt(int32_t level) const
{
    return blendModes[level] == BlendShader ? static_cast<ShaderInterpreter*>(blendShaders[level]) : nullptr;
}

namespace {

const GroupStack* groupsOf(const RColor* fill)
{
    return static_cast<const GroupStack*>(fill->groupStack);
}

// Whether a fill is drawn inside the group that level `level` of `member`'s stack names.
bool inGroup(const RColor* fill, const GroupStack& member, int32_t level)
{
    const GroupStack* groups = groupsOf(fill);
    return groups && groups->count > level && groups->groupIds[level] == member.groupIds[level];
}

} // namespace

int32_t RasterContext::compositeGroups(RColor* const* stack, int32_t count, int32_t x0, int32_t x1, LanePixel* out, int32_t level)
{
    const GroupStack* outer = level >= 0 ? groupsOf(stack[count - 1]) : nullptr;
    const int32_t n = x1 - x0;
    while (count > 0) {
        RColor* fill = stack[count - 1];
        if (outer && !inGroup(fill, *outer, level))
            break;
        const GroupStack* groups = groupsOf(fill);
        const int32_t inner = level + 1;
        if (!groups || groups->count <= inner) {
            fill->spanProc(*fill, x0, x1, out);
            --count;
            continue;
        }
        // The fills of the group one level in are composited together first, over nothing.
        SpanBuffer layer;
        std::fill(layer.pixels, layer + n, LanePixel{});
        count = compositeGroups(stack, count, x0, x1, layer, inner);
        if (const ColorTransformTable* table = groups->tables[inner].get())
            applyTransformTable(*table, layer, n);
        const uint8_t mode = groups->blendModes[inner];
        if ((mode == BlendAlpha || mode == BlendErase) && !layerTarget)
            continue;
        if (mode == BlendShader) {
            // Slot 0 is the thread that owns the pass, slot w + 1 band job w.
            ShaderInterpreter* set = groups->shaderSetAt(inner);
            ShaderInterpreter* instance = set ? ShaderInterpreter::instanceAt(set, jobIndex + 1) : nullptr;
            if (FillPainter* painter = services_.fillPainter)
                painter->blendShaderSpan(instance, layer, out, n, false);
            else
                overSpan(layer, out, n);
        } else {
            blendSpan(layer, out, n, mode, false);
        }
    }
    return count;
}

} // namespace render
