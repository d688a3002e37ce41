#include "render/soft/raster/ShaderFill.h"

#include "display/render/RColor.h"
#include "render/soft/shader/ShaderInterpreter.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Four 16-bit words per pixel (blue, green, red, alpha), the rasterizer's working pixels, one row.
int32_t laneRowFormat(int32_t count)
{
    return int32_t(sizeof(LanePixel)) * count << 8 | 0x41;
}

void describeLanes(ShaderImageDescriptor& descriptor, const LanePixel* pixels, int32_t count)
{
    descriptor.width = int16_t(count);
    descriptor.height = 1;
    descriptor.format = laneRowFormat(count);
    descriptor.data = reinterpret_cast<uint8_t*>(const_cast<LanePixel*>(pixels));
}

void releaseShaderFill(RColor& fill)
{
    delete static_cast<ShaderFillData*>(fill.data);
}

int32_t centreOffset(int32_t p, int32_t q)
{
    return std::min({p, q, 0}) - int32_t(std::lrint((65536.0 - std::sqrt(double(p) * p + double(q) * q)) * 0.5));
}

} // namespace

void setShaderFill(RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse,
                   ShaderInterpreter* set)
{
    fill.changeKind(RColor::kindShader);
    auto* data = new ShaderFillData;
    data->inverse = inverse;
    if (transform)
        data->transform = *transform;
    data->set = set;
    if (set) {
        for (ShaderInputState& input : set->inputs) {
            input = ShaderInputState{};
            input.dx = 1;
            input.rowDy = 1;
        }
    }
    fill.data = data;
    fill.dataRelease = releaseShaderFill;
    fill.blend = RColor::blendTranslucent;
}

void prepareShaderFill(ShaderFillData& data, int32_t contentVersion)
{
    data.offsetX = centreOffset(data.inverse.a, data.inverse.c);
    data.offsetY = centreOffset(data.inverse.b, data.inverse.d);
    data.transformTable = makeTransformTable(contentVersion, data.transform, true);
    for (int32_t slot = 1; slot < ShaderInterpreter::slots; ++slot)
        ShaderInterpreter::instanceFor(data.set, slot);
}

void shaderSpan(const ShaderFillData& data, ShaderInterpreter& instance, int32_t x0, int32_t x1, int32_t y, LanePixel* out)
{
    const int32_t count = x1 - x0;
    if (count <= 0)
        return;
    const display::MATRIX& inv = data.inverse;
    const double u = double(int64_t(inv.a) * x0 + int64_t(inv.c) * y + inv.tx + data.offsetX) / 65536.0;
    const double v = double(int64_t(inv.b) * x0 + int64_t(inv.d) * y + inv.ty + data.offsetY) / 65536.0;
    const float stepX = float(inv.a / 65536.0);
    const float stepY = float(inv.b / 65536.0);
    ShaderInputState& coordinates = instance.inputs[0];
    coordinates.dx = stepX;
    coordinates.dy = stepY;
    coordinates.rowDx = 0;
    coordinates.rowDy = 1;
    auto runFrom = [&](int32_t first, int32_t width, int32_t lanes) {
        for (int32_t lane = 0; lane < 4; ++lane) {
            coordinates.x[lane] = coordinates.rowX[lane] = float(u + 0.5 + double(first + lane) * stepX);
            coordinates.y[lane] = coordinates.rowY[lane] = float(v + 0.5 + double(first + lane) * stepY);
        }
        describeLanes(instance.descriptors[0], out + first, width);
        instance.run(width, 1, lanes);
    };
    ShaderInterpreter::inBatchesOfFour(count, runFrom);
    if (data.transformTable)
        applyTransformTable(*data.transformTable, out, count);
}

void shaderBlendSpan(ShaderInterpreter& instance, const LanePixel* source, LanePixel* destination, int32_t count,
                     bool singleSource)
{
    auto runFrom = [&](int32_t first, int32_t width, int32_t lanes) {
        describeLanes(instance.descriptors[0], destination + first, width);
        describeLanes(instance.descriptors[1], destination + first, width);
        describeLanes(instance.descriptors[2], singleSource ? source : source + first, singleSource ? 1 : width);
        instance.inputs[1].flags |= ShaderInputState::Sequential;
        instance.inputs[2].flags |= ShaderInputState::Sequential;
        if (singleSource)
            instance.inputs[2].flags |= ShaderInputState::Constant;
        else
            instance.inputs[2].flags &= ~ShaderInputState::Constant;
        instance.run(width, 1, lanes);
    };
    ShaderInterpreter::inBatchesOfFour(count, runFrom);
}

} // namespace render
