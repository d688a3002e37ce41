#include "render/soft/filters/PlayerShaderFilter.h"

#include "render/soft/filters/FilterRects.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/shader/ShaderProgramData.h"

#include <algorithm>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

// A surface as a four-channel 8-bit interpreter image; false when it is too large to describe.
bool describeSurface(BitmapSurface& surface, ShaderImageDescriptor& out, int32_t x = 0, int32_t y = 0)
{
    if (surface.width() > 32767 || surface.height() > 32767 || surface.rowBytes() >= (1 << 23))
        return false;
    const int32_t stride = surface.bottomUp() ? -surface.rowBytes() : surface.rowBytes();
    out.width = int16_t(surface.width());
    out.height = int16_t(surface.height());
    out.format = stride * 256 | 0x40;
    out.data = surface.rowAddress(y) + std::ptrdiff_t(x) * 4;
    return true;
}

} // namespace

PlayerShaderFilter::~PlayerShaderFilter() = default;

void PlayerShaderFilter::setShader(const void* shader, std::shared_ptr<const ShaderProgramData> data)
{
    shader_ = shader;
    data_ = std::move(data);
}

void PlayerShaderFilter::growBounds(const SRECT& sourceBounds, const SRECT&, SRECT& out, int32_t unitsPerPixel,
                                    const Scale&) const
{
    out = sourceBounds;
    if (out.isEmpty())
        return;
    out.xmin -= leftExtension * unitsPerPixel;
    out.xmax += rightExtension * unitsPerPixel;
    out.ymin -= topExtension * unitsPerPixel;
    out.ymax += bottomExtension * unitsPerPixel;
}

bool PlayerShaderFilter::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                               const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                               const RasterServices* services)
{
    if (!source || !destination)
        return false;
    // A transparent one-pixel border lets samples just outside the source read nothing.
    std::unique_ptr<BitmapSurface> bordered = makeWorkSurface(source->format(), source->width() + 2, source->height() + 2);
    if (!bordered)
        return false;
    copySurfaceRect(*source, surfaceBounds(*source), *bordered, SPOINT{1, 1});
    return applyInBands(*bordered, sourceRect, *destination, destinationRect, sourceBounds, scale, nullptr, nullptr,
                        services);
}

bool PlayerShaderFilter::applyBand(BitmapSurface& source, const SRECT&, BitmapSurface& destination,
                                   const SRECT& destinationBand, const SRECT&, const Scale&, void*, const SRECT*)
{
    if (!isWordFormat(source) || !isWordFormat(destination) || !data_ || data_->code.empty())
        return false;
    const SRECT region = overlap(moved(destinationBand, leftExtension, topExtension), surfaceBounds(destination));
    if (!hasArea(region))
        return true;
    ShaderInterpreter* set = ShaderInterpreter::createSet(data_->code.data(), int32_t(data_->code.size()),
                                                         data_->descriptors, false);
    if (!set)
        return true;
    const int32_t width = rectWidth(region);
    // Pixel centres of the output in source coordinates; the input sits one pixel into its bordered copy.
    auto runPart = [&](int32_t first, int32_t count, int32_t lanes) {
        if (!describeSurface(destination, set->descriptors[0], region.xmin + first, region.ymin) ||
            !describeSurface(source, set->descriptors[1]))
            return;
        for (int32_t slot : {0, 1}) {
            ShaderInputState& input = set->inputs[slot];
            input.dx = 1;
            input.dy = 0;
            input.rowDx = 0;
            input.rowDy = 1;
            for (int32_t lane = 0; lane < 4; ++lane) {
                input.x[lane] = input.rowX[lane] = float(region.xmin - leftExtension + first + lane) + 0.5f;
                input.y[lane] = input.rowY[lane] = float(region.ymin - topExtension) + 0.5f;
            }
        }
        set->inputs[1].originX = set->inputs[1].originY = 0.5f;
        set->run(count, rectHeight(region), lanes);
    };
    ShaderInterpreter::inBatchesOfFour(width, runPart);
    ShaderInterpreter::destroySet(set);
    return true;
}

std::unique_ptr<PlayerFilter> PlayerShaderFilter::clone() const
{
    auto copy = std::make_unique<PlayerShaderFilter>();
    copy->shader_ = shader_;
    copy->data_ = data_;
    copy->leftExtension = leftExtension;
    copy->rightExtension = rightExtension;
    copy->topExtension = topExtension;
    copy->bottomExtension = bottomExtension;
    return copy;
}

bool PlayerShaderFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != Shader)
        return false;
    const auto& shader = static_cast<const PlayerShaderFilter&>(other);
    return shader.shader_ == shader_ && shader.data_ == data_;
}

} // namespace render
