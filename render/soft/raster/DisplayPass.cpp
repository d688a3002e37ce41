#include "render/soft/raster/RasterContext.h"

#include "display/SCharacter.h"
#include "display/bitmap/ShaderSource.h"
#include "display/render/RenderTransform.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/layers/Stroker.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/BlendGroups.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/ShaderFill.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace render {

using display::MATRIX;
using display::SRECT;

namespace {

constexpr uint8_t typeRadialBit = 0x02;
constexpr uint8_t typeClampedBit = 0x01;
constexpr uint8_t typeNotSmoothedBit = 0x02;

int32_t saturate(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
}

// The display side's device-to-paint matrix (device units are sub-pixels of the given factor) as a
// raster fill's: the linear part reads whole pixels, the result is paint space times outScale.
MATRIX rasterInverse(const MATRIX& m, int32_t factor, double linearScale, double translationScale)
{
    const double a = m.isFloat() ? double(m.fa()) * 65536.0 : double(m.a);
    const double b = m.isFloat() ? double(m.fb()) * 65536.0 : double(m.b);
    const double c = m.isFloat() ? double(m.fc()) * 65536.0 : double(m.c);
    const double d = m.isFloat() ? double(m.fd()) * 65536.0 : double(m.d);
    MATRIX out;
    out.a = saturate(a * factor * linearScale);
    out.b = saturate(b * factor * linearScale);
    out.c = saturate(c * factor * linearScale);
    out.d = saturate(d * factor * linearScale);
    out.tx = saturate(double(m.tx) * translationScale);
    out.ty = saturate(double(m.ty) * translationScale);
    return out;
}

// The pixels a bitmap fill names: a bitmap character's own, or those of a bitmap shape's bitmap.
std::shared_ptr<SBitmapCore> bitmapCoreOf(display::SCharacter* character)
{
    if (character && character->kind == display::SCharacter::BitmapShape)
        character = character->bitmap;
    return character ? character->bitmapCore : nullptr;
}

} // namespace

void RasterContext::beginPass(const SRECT& bounds)
{
    const int32_t f = factor;
    auto floorDiv = [f](int32_t v) { return int32_t(std::floor(double(v) / f)); };
    auto ceilDiv = [f](int32_t v) { return int32_t(std::ceil(double(v) / f)); };
    const SRECT pixelsRect{floorDiv(bounds.xmin), ceilDiv(bounds.xmax), floorDiv(bounds.ymin), ceilDiv(bounds.ymax)};
    SRECT inside = display::rectIntersect(pixelsRect, targetClip_);
    if (inside.isEmpty() || inside.xmax <= inside.xmin || inside.ymax <= inside.ymin)
        inside = {0, 0, 0, 0};
    useClip(inside);
    backgroundCoversPass_ = false;
    releaseLayerFills();
    releaseKept();
    beginPass();
}

void RasterContext::buildCache(RColor& fill)
{
    if (fill.isPrepared())
        return;
    // What the shape read becomes the paint data of the fill's kind.
    const bool fromShape = !fill.data || fill.fillType != 0;
    if (fill.kind == RColor::kindGradient && fromShape) {
        const display::GradientRecord& record = fill.gradient;
        GradientStops stops;
        stops.count = uint8_t(std::clamp<int32_t>(record.count, 0, display::GradientRecord::maxStops));
        for (int32_t i = 0; i < stops.count; ++i) {
            stops.ratios[i] = record.ratios[i];
            stops.colours[i] = (record.colors[i] >> 8) | (record.colors[i] << 24);
        }
        const bool linear = (fill.fillType & typeRadialBit) == 0;
        const uint8_t gradFlags = uint8_t(((record.spread & 3) << 2) | (record.interpolation & 3));
        setGradientFill(fill, nullptr, linear, gradFlags, record.focalPoint & 0x1ff, fill.paintMatrix, stops);
        // Paint space times 256 from pixels times 256.
        static_cast<GradientData*>(fill.data)->inverse = rasterInverse(fill.inverseMatrix, factor, 1.0, 256.0);
    } else if (fill.kind == RColor::kindBitmap && fromShape) {
        std::shared_ptr<SBitmapCore> bitmap = bitmapCoreOf(fill.bitmap);
        const bool translucentBefore = fill.blend != RColor::blendOpaque;
        setBitmapFill(fill, &fill.colorTransform, bitmap.get(), fill.paintMatrix, (fill.fillType & typeClampedBit) != 0,
                      (fill.fillType & typeNotSmoothedBit) == 0);
        if (fill.kind == RColor::kindBitmap) {
            auto& data = *static_cast<BitmapFillData*>(fill.data);
            data.owner = std::move(bitmap);
            // Bitmap pixels in 16.16 from whole pixels; a bitmap shape gives that mapping itself.
            data.inverse = (fill.flags & RColor::flagDeviceSampling) ? fill.inverseMatrix
                                                                     : rasterInverse(fill.inverseMatrix, factor, 1.0, 65536.0);
            if (translucentBefore)
                fill.blend = RColor::blendTranslucent;
        }
    } else if (fill.kind == RColor::kindShader && fill.shader && !fill.data) {
        // Shader pixels in 16.16 from whole pixels, as for a bitmap fill.
        setShaderFill(fill, &fill.colorTransform, rasterInverse(fill.inverseMatrix, factor, 1.0, 65536.0),
                      static_cast<ShaderInterpreter*>(fill.shader->interpreterSet()));
    }
    render::buildCache(fill, this);
}

void RasterContext::releaseCache(RColor& fill)
{
    render::releaseCache(fill);
}

void RasterContext::addColors(REdge* edges, RColor* colours, RColor* clip, const display::TransformStack* stack)
{
    // Clip fills are never painted and always end their chain; the first fill tells the list's use.
    const bool clipList = colours && colours->kind == RColor::kindClip;
    for (RColor* c = colours; c; c = c->next) {
        if (c->kind == RColor::kindClip && c->context != this) {
            c->flags &= uint8_t(~RColor::flagPrepared);
            render::buildCache(*c, this);
        }
    }
    if (!addColors(edges, colours, clipList && !clip ? RColor::clipChainEnd() : clip) || !stack || stack->count == 0 || clipList)
        return;
    groupStacks_.push_back(std::make_unique<GroupStack>(*stack, contentVersion));
    for (RColor* c = colours; c; c = c->next)
        c->groupStack = groupStacks_.back().get();
}

display::DirectSurface* RasterContext::directSurface()
{
    return target && target->platformSurface ? target : nullptr;
}

bool RasterContext::drawBitmapObject(display::SObject& object, const display::RenderTransform& rt, bool forceGeneral)
{
    return PlayerBitmapData::drawBitmapObject(object, *this, rt, forceGeneral) != 0;
}

void RasterContext::flush()
{
    paint();
    beginPass();
}

std::unique_ptr<display::Stroker> RasterContext::newStroker(display::EdgeBuilder& builder, uint16_t styleFlags, uint16_t miterLimit)
{
    return std::make_unique<Stroker>(builder, factor, styleFlags, miterLimit);
}

} // namespace render
