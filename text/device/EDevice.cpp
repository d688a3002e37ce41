#include "text/device/EDevice.h"

#include "display/ColorTransform.h"
#include "display/render/GlyphCoverageEngine.h"
#include "display/CurveSegment.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/Stroker.h"
#include "text/device/ApplyToColor.h"
#include "text/device/DeviceRaster.h"
#include "text/device/DeviceTextCache.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextRenderer.h"
#include "text/device/EChar.h"
#include "text/device/GlyphSettings.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace text {

namespace {

constexpr uint16_t kLineStyleFlags = 0;
constexpr uint16_t kMiterLimit = 3 * 256;

display::CurveSegment lineOf(const display::SPOINT& from, const display::SPOINT& to)
{
    display::CurveSegment segment;
    segment.setLine(from, to);
    return segment;
}

} // namespace

EDevice::EDevice(DeviceTextField* owner)
    : owner_(owner), targetClip_(display::rectHuge()), deviceClip_(display::rectHuge())
{
}

EDevice::~EDevice()
{
    delete deviceText_;
}

int32_t EDevice::divide(int32_t a, int32_t b) const
{
    if (b == 0)
        return 0;
    if (b == -1)
        return int32_t(0u - uint32_t(a));
    return a / b;
}

void EDevice::beginDraw(DeviceBitmap* target, const display::SRECT* clip)
{
    if (target)
        target_ = target;
    if (clip)
        targetClip_ = *clip;
    if (passDepth_++ != 0)
        return;
    if (owner_ && owner_->usesEmbeddedFonts()) {
        mode_ = kEmbeddedFonts;
        return;
    }
    mode_ = kDeviceFonts;
    beginDevicePass(target);
}

bool EDevice::endPass()
{
    if (passDepth_ == 0)
        return false;
    return --passDepth_ == 0;
}

void EDevice::resetPass()
{
    target_ = nullptr;
    formatValid_ = false;
    mode_ = kIdle;
}

int32_t EDevice::contentVersion() const
{
    return owner_ ? owner_->swfVersion() : 12;
}

DeviceRaster* EDevice::raster() const
{
    return owner_ ? owner_->raster() : nullptr;
}

void EDevice::fontMetrics(int32_t* ascent, int32_t* descent, int32_t* third)
{
    if (mode_ == kDeviceFonts) {
        deviceFontMetrics(ascent, descent, third);
        return;
    }
    if (mode_ != kEmbeddedFonts)
        return;
    int32_t tableOffset = 0;
    const display::SCharacter* font = embeddedFont(&tableOffset);
    if (!font) {
        *ascent = *descent = *third = 0;
        return;
    }
    const int64_t em = emUnits(*font), size = std::abs(int64_t(fontSize()));
    *ascent = int32_t(size * layoutValue(*font, tableOffset, kLayoutAscent) / em);
    *descent = int32_t(size * layoutValue(*font, tableOffset, kLayoutDescent) / em);
    *third = (*ascent + *descent) / 2;
}

double EDevice::measureRun(const EChar* chars, uint32_t nextChar, int32_t count, int32_t* kerning,
                           GlyphSettings* settings, display::GlyphCoverageEngine* engine, int32_t x)
{
    if (mode_ == kDeviceFonts)
        return deviceMeasureRun(chars, count, contentVersion(), nullptr);
    if (mode_ != kEmbeddedFonts)
        return 0;
    const EmbeddedRun run = embeddedRun(chars, count, nextChar);
    if (!run.font)
        return 0;
    double width = 0;
    if (settings && engine && engine->analysisState(*run.font) != 0) {
        width = antiAliasedWidth(run, *settings, *engine, x);
    } else {
        int64_t twips = 0;
        for (int32_t i = 0; i < count; ++i)
            twips += run.step(i);
        width = double(twips);
    }
    if (run.kerning && kerning && count > 0)
        *kerning = int16_t(-int64_t(run.adjustment(count - 1)) * run.size / run.em);
    return width;
}

void EDevice::drawRun(const EChar* chars, int32_t count, uint32_t color, int32_t x, int32_t y)
{
    if (mode_ == kEmbeddedFonts)
        drawEmbeddedRun(chars, count, color, x, y);
    if (mode_ != kDeviceFonts)
        return;
    DeviceTextRenderer* renderer = gpuRenderer();
    if (!renderer) {
        deviceDrawRun(chars, count, color, contentVersion(), x, y);
        return;
    }
    if (!target_)
        return;
    if (!deviceText_)
        new DeviceTextCache(this, textPlayer(), renderer);
    deviceText_->drawText(*target_, x, y, chars, count, color, contentVersion(), deviceClip_, targetClip_);
}

DeviceTextRenderer* EDevice::gpuRenderer() const
{
    return owner_ ? owner_->gpuRenderer() : nullptr;
}

display::MATRIX EDevice::primitiveMatrix() const
{
    if (mode_ == kEmbeddedFonts)
        return owner_->gpuMatrix();
    const int32_t scale = std::max(owner_->rasterScale(), 1);
    return display::MATRIX::scaleFixed(scale * 65536, scale * 65536);
}

void EDevice::pushClip(const display::SRECT& rect)
{
    DeviceTextRenderer* renderer = gpuRenderer();
    if (!renderer)
        return;
    if (mode_ == kDeviceFonts) {
        deviceClip_ = rect;
        return;
    }
    if (mode_ != kEmbeddedFonts)
        return;
    const display::MATRIX& matrix = owner_->gpuMatrix();
    if (matrix.isRotatedOrSkewed() && !renderer->clipsByBounds()) {
        renderer->pushClipShape(rect, matrix);
        shapeClipPushed_ = true;
        return;
    }
    // Device units to pixels: the raster scale factors are powers of two.
    display::SRECT pixels = matrix.transformRect(rect);
    const int32_t scale = owner_->rasterScale();
    if (scale == 2 || scale == 4 || scale == 8 || scale == 16) {
        const int shift = std::countr_zero(uint32_t(scale));
        for (int32_t* edge : {&pixels.xmin, &pixels.xmax, &pixels.ymin, &pixels.ymax})
            *edge >>= shift;
    }
    renderer->pushClipRect(pixels);
    rectClipPushed_ = true;
}

void EDevice::popClip()
{
    DeviceTextRenderer* renderer = gpuRenderer();
    if (shapeClipPushed_ && renderer)
        renderer->popClipShape();
    if (rectClipPushed_ && renderer)
        renderer->popClipRect();
    shapeClipPushed_ = rectClipPushed_ = false;
}

void EDevice::drawLine(double width, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color)
{
    DeviceTextRenderer* renderer = gpuRenderer();
    if (!renderer || (mode_ != kDeviceFonts && mode_ != kEmbeddedFonts))
        return;
    double fromX = x1, fromY = y1, toX = x2, toY = y2;
    if (mode_ == kDeviceFonts) {
        if (!rectClipPushed_) {
            renderer->pushClipRect(deviceClip_);
            rectClipPushed_ = true;
        }
        // One-pixel lines fall on pixel centres.
        if (x1 == x2)
            fromX += 0.5, toX += 0.5;
        else if (y1 == y2)
            fromY += 0.5, toY += 0.5;
    }
    if (renderer->beginPrimitive(primitiveMatrix(), display::ColorTransform(), DeviceTextRenderer::kLinePrimitive,
                                 color, width))
        renderer->drawLine(fromX, fromY, toX, toY);
}

void EDevice::fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color)
{
    if (DeviceTextRenderer* renderer = gpuRenderer()) {
        if ((mode_ == kDeviceFonts || mode_ == kEmbeddedFonts) &&
            renderer->beginPrimitive(primitiveMatrix(), display::ColorTransform(), DeviceTextRenderer::kFillPrimitive,
                                     color, 0))
            renderer->fillRect(left, top, right, bottom);
        return;
    }
    if (mode_ == kDeviceFonts)
        deviceFillRect(left, top, right, bottom, color);
    else if (mode_ == kEmbeddedFonts)
        addRectOutline(left, top, right, bottom, color);
}

void EDevice::drawBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t borderColor,
                      uint32_t backgroundColor, bool border, bool background)
{
    if ((!border && !background) || (mode_ != kDeviceFonts && mode_ != kEmbeddedFonts))
        return;
    if (DeviceTextRenderer* renderer = gpuRenderer()) {
        const double inset = mode_ == kDeviceFonts ? 0.5 : 0;
        const double x1 = left + inset, y1 = top + inset, x2 = right + inset, y2 = bottom + inset;
        const display::MATRIX matrix = primitiveMatrix();
        const display::ColorTransform& transform = owner_->colorTransform();
        const display::ColorTransform identity;
        if (background && renderer->beginPrimitive(matrix, identity, DeviceTextRenderer::kFillPrimitive,
                                                   applyToColor(transform, backgroundColor), 0))
            renderer->fillRect(x1, y1, x2, y2);
        if (border && renderer->beginPrimitive(matrix, identity, DeviceTextRenderer::kLinePrimitive,
                                               applyToColor(transform, borderColor), 1.0))
            renderer->strokeRect(x1, y1, x2, y2);
        return;
    }
    if (mode_ == kDeviceFonts) {
        if (background)
            fillRect(left, top, right, bottom, backgroundColor);
        if (border) {
            deviceLine(left, top, right, top, borderColor, false);
            deviceLine(right, top, right, bottom, borderColor, false);
            deviceLine(right, bottom, left, bottom, borderColor, false);
            deviceLine(left, bottom, left, top, borderColor, false);
        }
        return;
    }
    if (mode_ != kEmbeddedFonts)
        return;
    if (background)
        addRectOutline(left, top, right, bottom, backgroundColor);
    if (display::Stroker* stroker = border ? borderStroker() : nullptr) {
        const display::SPOINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        strokeOutline(*stroker, corners, 4, true, borderColor);
    }
}

display::RColor* EDevice::solidFillFor(uint32_t color, display::RColor*& list)
{
    if (owner_)
        color = applyToColor(owner_->colorTransform(), color);
    const uint32_t alpha = color >> 24, red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF, blue = color & 0xFF;
    // Fills keep their colour premultiplied.
    auto premultiplied = [alpha](uint32_t c) { return alpha == 255 ? c : c * (alpha + 1) >> 8; };
    const uint32_t stored = alpha << 24 | premultiplied(red) << 16 | premultiplied(green) << 8 | premultiplied(blue);
    int32_t highestLayer = 0;
    for (display::RColor* fill = list; fill; fill = fill->next) {
        if (fill->kind == display::RColor::kindSolid && fill->colorARGB() == stored)
            return fill;
        highestLayer = std::max(highestLayer, fill->layerKey & 0xFFFF);
    }
    DeviceRaster* target = raster();
    if (!target || target->noDraw())
        return nullptr;
    auto* fill = new display::RColor;
    fill->layerKey = highestLayer + 1;
    fill->setSolidColour(nullptr, int32_t(red), int32_t(green), int32_t(blue), int32_t(alpha));
    fill->next = list;
    list = fill;
    if (target->rasterizer().hasTarget())
        target->rasterizer().buildCache(*fill);
    return fill;
}

display::Stroker* EDevice::strokerOver(std::unique_ptr<OutlineStroker>& slot, display::REdge*& edges)
{
    if (slot)
        return slot->stroker.get();
    DeviceRaster* target = raster();
    if (!target)
        return nullptr;
    slot.reset(new OutlineStroker{display::EdgeBuilder(target->player(), target->displayList(), &edges), nullptr});
    slot->stroker = target->rasterizer().newStroker(slot->builder, kLineStyleFlags, kMiterLimit);
    return slot->stroker.get();
}

display::Stroker* EDevice::borderStroker()
{
    DeviceRaster* target = raster();
    return target ? strokerOver(borderStroker_, target->fieldEdges()) : nullptr;
}

display::Stroker* EDevice::outlineStroker()
{
    DeviceRaster* target = raster();
    return target ? strokerOver(outlineStroker_, target->objectEdges()) : nullptr;
}

void EDevice::addRectOutline(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color)
{
    DeviceRaster* target = raster();
    display::RColor* fill = target ? solidFillFor(color, target->fills()) : nullptr;
    if (!fill)
        return;
    display::EdgeBuilder builder(target->player(), target->displayList(), &target->fieldEdges());
    builder.fill0 = fill;
    builder.fillRule = display::ruleEvenOdd;
    const display::MATRIX& matrix = target->deviceMatrix();
    const display::SPOINT corners[4] = {matrix.transformPoint({left, top}), matrix.transformPoint({right, top}),
                                        matrix.transformPoint({right, bottom}), matrix.transformPoint({left, bottom})};
    builder.addPolygon(corners, 4);
}

void EDevice::strokeOutline(display::Stroker& stroker, const display::SPOINT* points, int32_t count, bool closed,
                            uint32_t color)
{
    DeviceRaster* target = raster();
    display::RColor* fill = target ? solidFillFor(color, target->fills()) : nullptr;
    if (!fill || count < 2)
        return;
    const display::MATRIX& matrix = target->deviceMatrix();
    stroker.begin(0, fill);
    const int32_t segments = closed ? count : count - 1;
    for (int32_t i = 0; i < segments; ++i)
        stroker.addSegment(lineOf(matrix.transformPoint(points[i]), matrix.transformPoint(points[(i + 1) % count])));
    stroker.end();
}

void EDevice::resetDeviceText()
{
    if (deviceText_)
        deviceText_->forgetCurrentFont();
}

std::string EDevice::runToText(const EChar* chars, int32_t count, int32_t contentVersion)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t code = chars[i].code;
        if (contentVersion < 6) {
            if (code >= 256)
                text += char(code >> 8);
            text += char(code & 0xFF);
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && chars[i + 1].code >= 0xDC00 &&
            chars[i + 1].code <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (chars[++i].code - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }
    return text;
}

std::u16string EDevice::runToUtf16(const EChar* chars, int32_t count)
{
    std::u16string text;
    text.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        text += char16_t(chars[i].code);
    return text;
}

bool EDevice::isAscii(const EChar* chars, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (chars[i].code > 127)
            return false;
    }
    return true;
}

} // namespace text
