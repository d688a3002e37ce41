#include "render/gpu/GPUShapeReader.h"

#include "display/render/RColor.h"
#include "display/render/ShapeParser.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUTexture.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace render {

namespace {

// A bitmap fill whose bitmap is missing or cannot be drawn.
constexpr uint32_t kStandInColor = 0xFFFF0000;
constexpr uint8_t kClippedBit = 0x01, kHardBit = 0x02;
constexpr uint8_t kLinearGradient = 0x10, kRadialGradient = 0x12, kFocalGradient = 0x13;
constexpr float kMaxFocalRatio = 0.9765625f;

uint32_t straightColor(const display::RColor& colour)
{
    const display::LanePixel& lanes = colour.colour;
    const uint32_t a = lanes.a;
    if (a == 0)
        return 0;
    // The parser premultiplied translucent colours as ((a + 1) c) >> 8.
    auto unpremultiply = [a](uint32_t c) { return a == 255 ? c : std::min<uint32_t>(255, ((c << 8) + a) / (a + 1)); };
    return a << 24 | unpremultiply(lanes.r) << 16 | unpremultiply(lanes.g) << 8 | unpremultiply(lanes.b);
}

float matrixScale(int32_t fixed, bool isFloat)
{
    return isFloat ? std::bit_cast<float>(fixed) : float(fixed) / 65536.0f;
}

uint32_t rampHash(const GPUGradientFill& fill)
{
    uint32_t h = uint32_t(fill.stopCount) ^ uint32_t(fill.gradientType) << 4 ^ uint32_t(fill.interpolation) << 6;
    for (int32_t i = 0; i < fill.stopCount; ++i)
        h ^= std::rotr(fill.colors[i], i);
    h ^= h >> 16;
    h ^= (h >> 8) & 0xFF;
    return h;
}

// The gradient square spans 32768 twips: the ramp's unit interval (linear, from the square's
// corner) or its unit circle (radius 16384) in shape space.
std::unique_ptr<GPUGradientFill> gradientFill(const display::RColor& colour)
{
    auto fill = std::make_unique<GPUGradientFill>();
    const display::GradientRecord& record = colour.gradient;
    fill->gradientType = colour.fillType == kLinearGradient   ? GPUGradientFill::kLinear
                         : colour.fillType == kRadialGradient ? GPUGradientFill::kRadial
                                                              : GPUGradientFill::kFocal;
    fill->spread = record.spread == display::GradientRecord::Reflect ? 2 : record.spread == display::GradientRecord::Repeat ? 1 : 0;
    fill->interpolation = record.interpolation == 1 ? 1 : 0;
    fill->stopCount = std::clamp(record.count, 0, display::GradientRecord::maxStops);
    for (int32_t i = 0; i < fill->stopCount; ++i) {
        fill->ratios[i] = record.ratios[i];
        // Stops are read as R, G, B, A.
        fill->colors[i] = record.colors[i] >> 8 | record.colors[i] << 24;
        fill->hasAlpha = fill->hasAlpha || (fill->colors[i] >> 24) < 255;
    }
    if (colour.fillType == kFocalGradient)
        fill->focalRatio = std::clamp(float(record.focalPoint) / 256.0f, -kMaxFocalRatio, kMaxFocalRatio);
    fill->rampHash = rampHash(*fill);
    const display::MATRIX& m = colour.paintMatrix;
    const bool linear = fill->gradientType == GPUGradientFill::kLinear;
    const float span = linear ? 32768.0f : 16384.0f;
    const float a = matrixScale(m.a, m.isFloat()), b = matrixScale(m.b, m.isFloat());
    const float c = matrixScale(m.c, m.isFloat()), d = matrixScale(m.d, m.isFloat());
    const float matrix[6] = {a * span, b * span, c * span, d * span, float(m.tx), float(m.ty)};
    std::copy(matrix, matrix + 6, fill->matrix);
    if (linear) {
        fill->matrix[4] -= (a + c) * 16384.0f;
        fill->matrix[5] -= (b + d) * 16384.0f;
    }
    return fill;
}

// The bitmap's texture through the fill's matrix (bitmap pixels to shape space), or null.
std::unique_ptr<GPUFill> bitmapFill(const display::RColor& colour, GPUShapeReader::TextureSource* textures)
{
    GPUTexture* texture = textures && colour.bitmap ? textures->bitmapTexture(*colour.bitmap) : nullptr;
    if (!texture)
        return nullptr;
    auto fill = std::make_unique<GPUBitmapFill>();
    fill->texture = texture;
    fill->repeat = (colour.fillType & kClippedBit) ? 0 : 1;
    fill->smooth = !(colour.fillType & kHardBit);
    fill->hasAlpha = texture->formatFlags() & GPUTexture::kHasAlpha;
    const display::MATRIX& m = colour.paintMatrix;
    const float matrix[6] = {matrixScale(m.a, m.isFloat()), matrixScale(m.b, m.isFloat()), matrixScale(m.c, m.isFloat()),
                             matrixScale(m.d, m.isFloat()), float(m.tx), float(m.ty)};
    std::copy(matrix, matrix + 6, fill->matrix);
    return fill;
}

struct StyleSet
{
    std::vector<std::unique_ptr<GPUFill>> fills;
    std::vector<std::unique_ptr<GPULineStyle>> lines;
};

bool knownFillType(uint8_t type)
{
    return type == 0x00 || type == 0x10 || type == 0x12 || type == 0x13 || (type >= 0x40 && type <= 0x43);
}

// False when a fill style is of no known type.
bool takeStyles(const display::ShapeParser& parser, StyleSet& styles, GPUShapeReader::TextureSource* textures)
{
    for (int32_t i = 1; i <= parser.fillCount(); ++i) {
        const display::RColor* colour = parser.fillAt(i);
        if (!colour || !knownFillType(colour->fillType))
            return false;
        std::unique_ptr<GPUFill> fill;
        if (colour->kind == display::RColor::kindGradient)
            fill = gradientFill(*colour);
        else if (colour->kind == display::RColor::kindBitmap)
            fill = bitmapFill(*colour, textures);
        if (!fill)
            fill = std::make_unique<GPUSolidFill>(colour->kind == display::RColor::kindSolid ? straightColor(*colour) : kStandInColor);
        styles.fills.push_back(std::move(fill));
    }
    for (int32_t i = 1; i <= parser.lineCount(); ++i) {
        const auto& line = parser.lineAt(i);
        auto style = std::make_unique<GPULineStyle>();
        style->width = float(line.width);
        style->miterLimit = float(line.miterLimit) / 256.0f;
        style->scaleMode = line.flags & (display::ShapeParser::NoVScale | display::ShapeParser::NoHScale);
        styles.lines.push_back(std::move(style));
    }
    return true;
}

} // namespace

std::unique_ptr<GPUShape> GPUShapeReader::readShape(GPUShapeBuilder& builder, const uint8_t* data, int32_t start, int32_t end,
                                                    const Options& options)
{
    display::ShapeParser parser(nullptr, options.movie, data, start, end, display::MATRIX());
    parser.lineStyleForm = options.lineStyleForm;
    parser.alpha = options.alpha;
    parser.buildCaches = false;
    if (!parser.readStyles() || parser.error()) {
        display::RColor::deleteList(parser.takeColors());
        return nullptr;
    }
    // Shape records give every fill on both of its sides: the spans between a region's edges
    // pair up as in the even-odd rule.
    constexpr bool kEvenOdd = true;
    std::unique_ptr<GPUShape> first;
    GPUShape* last = nullptr;
    bool failed = false;
    bool done = false;
    while (!done && !failed) {
        StyleSet styles;
        if (!takeStyles(parser, styles, options.textures)) {
            failed = true;
            break;
        }
        builder.setWideArithmetic(options.wideArithmetic);
        builder.begin(parser.fillCount(), parser.lineCount());
        builder.moveTo(0, 0);
        for (;;) {
            display::ShapeParser::Edge edge;
            const int result = parser.readRecord(edge);
            if (parser.error()) {
                failed = true;
                break;
            }
            if (result == display::ShapeParser::EdgeRecord) {
                if (edge.straight)
                    builder.lineTo(edge.anchor.x, edge.anchor.y);
                else
                    builder.curveTo(edge.control.x, edge.control.y, edge.anchor.x, edge.anchor.y);
                continue;
            }
            if (result == display::ShapeParser::EndRecord) {
                done = true;
                break;
            }
            if (result & display::ShapeParser::NewStyles) {
                // The record's move and style indices belong to no set: the next one starts
                // afresh at the origin.
                parser.fill0 = parser.fill1 = parser.line = 0;
                parser.pen = parser.currentPoint = display::SPOINT{0, 0};
                break;
            }
            if (result & display::ShapeParser::FillStyle0)
                builder.setFill0(parser.fill0, kEvenOdd);
            if (result & display::ShapeParser::FillStyle1)
                builder.setFill1(parser.fill1, kEvenOdd);
            if (result & display::ShapeParser::LineStyleChange)
                builder.setLine(parser.line);
            if (result & display::ShapeParser::MoveTo)
                builder.moveTo(parser.currentPoint.x, parser.currentPoint.y);
        }
        std::unique_ptr<GPUShape> shape = builder.end();
        if (failed || !shape)
            break;
        for (size_t i = 0; i < styles.fills.size(); ++i)
            shape->setFillStyle(int32_t(i + 1), std::move(styles.fills[i]));
        for (size_t i = 0; i < styles.lines.size(); ++i)
            shape->setLineStyle(int32_t(i + 1), std::move(styles.lines[i]));
        GPUShape* added = shape.get();
        if (last)
            last->next = std::move(shape);
        else
            first = std::move(shape);
        last = added;
    }
    display::RColor::deleteList(parser.takeColors());
    if (failed)
        return nullptr;
    return first;
}

} // namespace render
