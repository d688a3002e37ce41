#include "render/gpu/GPUGraphicsPaths.h"

#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <algorithm>

namespace render {

namespace {

// Paints the commands' shader fills stand in with on the GPU as on the software path.
constexpr uint32_t kStandInColor = 0xFFFF00FF;

std::unique_ptr<GPUFill> makeFill(const display::GpuFill& fill)
{
    if (fill.type == display::GpuFill::Gradient) {
        auto gradient = std::make_unique<GPUGradientFill>();
        gradient->gradientType = fill.gradientType;
        gradient->spread = fill.spread;
        gradient->interpolation = fill.linearRgb ? 1 : 0;
        gradient->focalRatio = fill.focalRatio;
        const display::GradientRecord& record = fill.gradient;
        uint32_t colors[display::GradientRecord::maxStops];
        const int32_t count = std::clamp(record.count, 0, display::GradientRecord::maxStops);
        // Stops are kept as R, G, B, A.
        for (int32_t i = 0; i < count; ++i)
            colors[i] = record.colors[i] >> 8 | record.colors[i] << 24;
        gradient->setStops(count, colors, record.ratios);
        gradient->setMatrix(fill.matrix);
        return gradient;
    }
    return std::make_unique<GPUSolidFill>(fill.type == display::GpuFill::Solid ? fill.argb : kStandInColor);
}

class GPUSubPath final : public display::GpuSubPath
{
public:
    explicit GPUSubPath(std::unique_ptr<GPUShape> shape) : shape_(std::move(shape)) {}

    void setFill(int index, const display::GpuFill& fill) override { shape_->setFillStyle(index, makeFill(fill)); }
    void setLineStyle(int index, const display::GpuLineStyle& style) override
    {
        auto line = std::make_unique<GPULineStyle>();
        line->width = float(style.width);
        line->miterLimit = std::max(float(style.miterLimit) / 256.0f, 1.0f);
        line->startCap = style.startCap;
        line->endCap = style.endCap;
        line->join = style.joint;
        line->scaleMode = style.scaleMode;
        line->fill = makeFill(style.fill);
        shape_->setLineStyle(index, std::move(line));
    }
    bool isEmpty() const override { return shape_->isEmpty(); }

    GPUShape& shape() { return *shape_; }

private:
    std::unique_ptr<GPUShape> shape_;
};

} // namespace

void GPUPathBuilder::beginSubPath(int, int)
{
    // Script coordinates may use the whole 32 bits.
    builder_.setWideArithmetic(true);
    // The sub-path's styles arrive by index once its geometry is done.
    builder_.begin(0, 0);
    builder_.moveTo(0, 0);
}

std::unique_ptr<display::GpuSubPath> GPUPathBuilder::endSubPath()
{
    std::unique_ptr<GPUShape> shape = builder_.end();
    if (!shape)
        return nullptr;
    return std::make_unique<GPUSubPath>(std::move(shape));
}

void GPUPathBuilder::selectFill(int index, bool evenOdd)
{
    builder_.setFill0(index, evenOdd);
}

void GPUPathBuilder::selectLineStyle(int index)
{
    builder_.setLine(index);
}

void GPUPathBuilder::moveTo(int32_t x, int32_t y)
{
    builder_.moveTo(x, y);
}

void GPUPathBuilder::lineTo(int32_t x, int32_t y)
{
    builder_.lineTo(x, y);
}

void GPUPathBuilder::curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    builder_.curveTo(cx, cy, ax, ay);
}

GPUGraphicsPaths::GPUGraphicsPaths(GLRenderer& owner, std::unique_ptr<display::GpuPathList> paths)
    : owner_(owner), paths_(std::move(paths))
{
    int32_t bytes = 0;
    for (const auto& subPath : paths_->subPaths)
        bytes += static_cast<GPUSubPath&>(*subPath).shape().memoryUsage();
    setCharge(bytes);
}

GPUGraphicsPaths::~GPUGraphicsPaths() = default;

void GPUGraphicsPaths::draw(const display::RenderTransform& state)
{
    for (const auto& subPath : paths_->subPaths)
        static_cast<GPUSubPath&>(*subPath).shape().draw(&owner_, state);
    touch();
}

} // namespace render
