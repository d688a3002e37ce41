#include "render/gpu/GPUGraphicsPaths.h"

#include "display/SCharacter.h"
#include "display/bitmap/BitmapFillSource.h"
#include "display/render/RColor.h"
#include "display/render/ShapeBuilder.h"
#include "render/gpu/GLRenderer.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/TriangleBatch.h"

#include <algorithm>
#include <vector>

namespace render {

namespace {

// Paints the commands' shader fills stand in with on the GPU as on the software path.
constexpr uint32_t kUnknownFillColor = 0xFFFF00FF;

// The bitmap's texture through the fill's matrix, or none when it cannot be drawn.
std::unique_ptr<GPUBitmapFill> bitmapFill(const display::GpuFill& fill, BitmapTextureSet& textures)
{
    display::SCharacter* character = fill.bitmap ? fill.bitmap->character() : nullptr;
    GPUTexture* texture = character ? textures.textureOf(*character) : nullptr;
    if (!texture)
        return nullptr;
    auto made = std::make_unique<GPUBitmapFill>();
    made->texture = texture;
    made->repeat = fill.repeat ? 1 : 0;
    made->smooth = fill.smooth;
    made->hasAlpha = texture->formatFlags() & GPUTexture::kHasAlpha;
    made->setMatrix(fill.matrix);
    return made;
}

std::unique_ptr<GPUFill> makeFill(const display::GpuFill& fill, BitmapTextureSet& textures)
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
    if (fill.type == display::GpuFill::Bitmap) {
        if (auto bitmap = bitmapFill(fill, textures))
            return bitmap;
        // As the software draws a bitmap fill without pixels.
        return std::make_unique<GPUSolidFill>(display::RColor::fallbackColor);
    }
    return std::make_unique<GPUSolidFill>(fill.type == display::GpuFill::Solid ? fill.argb : kUnknownFillColor);
}

// One drawn part of a command buffer.
class GPUDrawnPath : public display::GpuSubPath
{
public:
    virtual void draw(GLRenderer& renderer, const display::RenderTransform& state) = 0;
    virtual int32_t memoryUsage() const = 0;
};

class GPUSubPath final : public GPUDrawnPath
{
public:
    GPUSubPath(std::unique_ptr<GPUShape> shape, BitmapTextureSet& textures) : shape_(std::move(shape)), textures_(textures) {}

    void setFill(int index, const display::GpuFill& fill) override { shape_->setFillStyle(index, makeFill(fill, textures_)); }
    void setLineStyle(int index, const display::GpuLineStyle& style) override
    {
        auto line = std::make_unique<GPULineStyle>();
        line->width = float(style.width);
        line->miterLimit = std::max(float(style.miterLimit) / 256.0f, 1.0f);
        line->startCap = style.startCap;
        line->endCap = style.endCap;
        line->join = style.joint;
        line->scaleMode = style.scaleMode;
        line->fill = makeFill(style.fill, textures_);
        shape_->setLineStyle(index, std::move(line));
    }
    bool isEmpty() const override { return shape_->isEmpty(); }
    void draw(GLRenderer& renderer, const display::RenderTransform& state) override { shape_->draw(&renderer, state); }
    int32_t memoryUsage() const override { return shape_->memoryUsage(); }

private:
    std::unique_ptr<GPUShape> shape_;
    BitmapTextureSet& textures_;
};

// Bitmap-filled triangles drawn as one mesh; the mesh keeps its own copy of the fill.
class GPUMeshPath final : public GPUDrawnPath
{
public:
    explicit GPUMeshPath(std::unique_ptr<TriangleBatch> batch) : batch_(std::move(batch)) {}

    void setFill(int, const display::GpuFill&) override {}
    void setLineStyle(int, const display::GpuLineStyle&) override {}
    bool isEmpty() const override { return batch_->isEmpty(); }
    void draw(GLRenderer& renderer, const display::RenderTransform& state) override { batch_->draw(renderer, state); }
    int32_t memoryUsage() const override { return batch_->memoryUsage(); }

private:
    std::unique_ptr<TriangleBatch> batch_;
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
    return std::make_unique<GPUSubPath>(std::move(shape), textures_);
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

std::unique_ptr<display::GpuSubPath> GPUPathBuilder::texturedTriangles(const display::GpuTriangles& mesh, const display::GpuFill& fill)
{
    const std::unique_ptr<GPUBitmapFill> bitmap = bitmapFill(fill, textures_);
    if (!bitmap)
        return nullptr;
    const std::vector<int32_t> indices(mesh.indices, mesh.indices + (mesh.indices ? mesh.indexCount : 0));
    TriangleBatchBuilder batch;
    batch.setVertices(mesh.vertices, mesh.vertexCount);
    batch.setIndices(indices.data(), int32_t(indices.size()));
    batch.setUVT(mesh.uvt, mesh.uvt ? mesh.valuesPerVertex : 0);
    batch.setCulling(mesh.culling);
    batch.setFill(bitmap.get());
    std::unique_ptr<TriangleBatch> built = batch.build();
    if (!built || built->isEmpty())
        return nullptr;
    return std::make_unique<GPUMeshPath>(std::move(built));
}

GPUGraphicsPaths::GPUGraphicsPaths(GLRenderer& owner, const display::ShapeBuilder& commands, GPUShapeBuilder& builder)
    : owner_(owner), textures_(owner)
{
    GPUPathBuilder paths(builder, textures_);
    paths_ = commands.buildGpuPath(paths);
    int32_t bytes = textures_.memoryUsage();
    for (const auto& subPath : paths_->subPaths)
        bytes += static_cast<GPUDrawnPath&>(*subPath).memoryUsage();
    setCharge(bytes);
}

GPUGraphicsPaths::~GPUGraphicsPaths() = default;

void GPUGraphicsPaths::draw(const display::RenderTransform& state)
{
    for (const auto& subPath : paths_->subPaths)
        static_cast<GPUDrawnPath&>(*subPath).draw(owner_, state);
    touch();
}

} // namespace render
