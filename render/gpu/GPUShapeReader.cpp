#include "render/gpu/GPUShapeReader.h"

#include "display/render/RColor.h"
#include "display/render/ShapeParser.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUTexture.h"

#include <algorithm>
#include <vector>

namespace render {

namespace {

// A bitmap fill whose bitmap is missing or cannot be drawn.
constexpr uint32_t kStandInColor = 0xFFFF0000;
constexpr uint8_t kClippedBit = 0x01, kHardBit = 0x02;
constexpr uint8_t kLinearGradient = 0x10, kRadialGradient = 0x12, kFocalGradient = 0x13;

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

std::unique_ptr<GPUGradientFill> gradientFill(const display::RColor& colour)
{
    auto fill = std::make_unique<GPUGradientFill>();
    const display::GradientRecord& record = colour.gradient;
    fill->gradientType = colour.fillType == kLinearGradient   ? GPUGradientFill::kLinear
                         : colour.fillType == kRadialGradient ? GPUGradientFill::kRadial
                                                              : GPUGradientFill::kFocal;
    fill->spread = record.spread == display::GradientRecord::Reflect ? 2 : record.spread == display::GradientRecord::Repeat ? 1 : 0;
    fill->interpolation = record.interpolation == 1 ? 1 : 0;
    uint32_t colors[display::GradientRecord::maxStops];
    const int32_t count = std::clamp(record.count, 0, display::GradientRecord::maxStops);
    // Stops are read as R, G, B, A.
    for (int32_t i = 0; i < count; ++i)
        colors[i] = record.colors[i] >> 8 | record.colors[i] << 24;
    fill->setStops(count, colors, record.ratios);
    if (colour.fillType == kFocalGradient)
        fill->setFocalRatio(float(record.focalPoint) / 256.0f);
    fill->setMatrix(colour.paintMatrix);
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
    fill->setMatrix(colour.paintMatrix);
    return fill;
}

std::unique_ptr<GPUFill> makeFill(const display::RColor& colour, GPUShapeReader::TextureSource* textures)
{
    std::unique_ptr<GPUFill> fill;
    if (colour.kind == display::RColor::kindGradient)
        fill = gradientFill(colour);
    else if (colour.kind == display::RColor::kindBitmap)
        fill = bitmapFill(colour, textures);
    if (!fill)
        fill = std::make_unique<GPUSolidFill>(colour.kind == display::RColor::kindSolid ? straightColor(colour) : kStandInColor);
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
        styles.fills.push_back(makeFill(*colour, textures));
    }
    for (int32_t i = 1; i <= parser.lineCount(); ++i) {
        const auto& line = parser.lineAt(i);
        auto style = std::make_unique<GPULineStyle>();
        // The renderer scales the width itself, by the drawing matrix or the stage.
        style->width = float(line.recordWidth);
        style->setMiterLimit(uint16_t(line.miterLimit));
        style->scaleMode = line.flags & (display::ShapeParser::NoVScale | display::ShapeParser::NoHScale);
        style->startCap = (line.flags >> 6) & 3;
        style->endCap = (line.flags >> 8) & 3;
        style->join = (line.flags >> 4) & 3;
        if (line.colour)
            style->fill = makeFill(*line.colour, textures);
        styles.lines.push_back(std::move(style));
    }
    return true;
}

void fixedValues(const display::MATRIX& m, int32_t out[6])
{
    const int32_t values[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    std::copy(values, values + 6, out);
}

bool bitmapType(uint8_t type)
{
    return type >= 0x40 && type <= 0x43;
}

// The fill of a morph style from its start and end records (read at ratios 0 and 1); null for a
// kind morphs do not have.
std::unique_ptr<GPUFill> morphFill(const display::RColor& start, const display::RColor& end, GPUShapeReader::TextureSource* textures)
{
    constexpr uint32_t kMissingBitmapColor = 0xFF0000FF;
    if (start.kind == display::RColor::kindGradient && start.fillType != kFocalGradient) {
        auto fill = std::make_unique<GPUMorphGradientFill>();
        fill->gradientType = start.fillType == kLinearGradient ? GPUGradientFill::kLinear : GPUGradientFill::kRadial;
        const display::GradientRecord& record = start.gradient;
        fill->spread = record.spread == display::GradientRecord::Reflect ? 2 : record.spread == display::GradientRecord::Repeat ? 1 : 0;
        fill->stopCount = std::clamp(record.count, 0, display::GradientRecord::maxStops);
        for (int32_t i = 0; i < fill->stopCount; ++i) {
            // Stops are read as R, G, B, A.
            fill->startColors[i] = record.colors[i] >> 8 | record.colors[i] << 24;
            fill->endColors[i] = end.gradient.colors[i] >> 8 | end.gradient.colors[i] << 24;
            fill->startRatios[i] = record.ratios[i];
            fill->endRatios[i] = end.gradient.ratios[i];
        }
        fixedValues(start.paintMatrix, fill->startMatrix);
        fixedValues(end.paintMatrix, fill->endMatrix);
        return fill;
    }
    if (bitmapType(start.fillType)) {
        GPUTexture* texture = textures && start.kind == display::RColor::kindBitmap && start.bitmap ? textures->bitmapTexture(*start.bitmap)
                                                                                                   : nullptr;
        if (!texture)
            return std::make_unique<GPUMorphSolidFill>(kMissingBitmapColor, kMissingBitmapColor);
        auto fill = std::make_unique<GPUMorphBitmapFill>();
        fill->texture = texture;
        fill->repeat = (start.fillType & kClippedBit) ? 0 : 1;
        fill->smooth = !(start.fillType & kHardBit);
        fill->hasAlpha = texture->formatFlags() & GPUTexture::kHasAlpha;
        fixedValues(start.paintMatrix, fill->startMatrix);
        fixedValues(end.paintMatrix, fill->endMatrix);
        return fill;
    }
    if (start.kind != display::RColor::kindSolid)
        return nullptr;
    return std::make_unique<GPUMorphSolidFill>(straightColor(start), straightColor(end));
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
    // pair up as in the even-odd rule, unless the shape asks for non-zero winding, which the
    // edges with a fill on one side only follow (as the software rasterizer does).
    auto evenOdd = [&]() { return !options.nonZero || (parser.fill0 != 0 && parser.fill1 != 0); };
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
                builder.setFill0(parser.fill0, evenOdd());
            if (result & display::ShapeParser::FillStyle1)
                builder.setFill1(parser.fill1, evenOdd());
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

std::unique_ptr<GPUShape> GPUShapeReader::readGlyph(GPUShapeBuilder& builder, const uint8_t* data, int32_t start, int32_t end,
                                                    bool wideArithmetic)
{
    display::ShapeParser parser(nullptr, nullptr, data, start, end, display::MATRIX());
    parser.buildCaches = false;
    // The drawing gives the glyph its colour: the parser's fill only marks the filled side.
    display::RColor side;
    if (!parser.readGlyphStyles(&side))
        return nullptr;
    constexpr bool kEvenOdd = false;
    builder.setWideArithmetic(wideArithmetic);
    builder.setSingleFill(true);
    builder.begin(1, 0);
    builder.moveTo(0, 0);
    bool failed = false;
    for (;;) {
        display::ShapeParser::Edge edge;
        const int result = parser.readRecord(edge);
        if (parser.error()) {
            failed = true;
            break;
        }
        if (result == display::ShapeParser::EndRecord)
            break;
        if (result == display::ShapeParser::EdgeRecord) {
            if (edge.straight)
                builder.lineTo(edge.anchor.x, edge.anchor.y);
            else
                builder.curveTo(edge.control.x, edge.control.y, edge.anchor.x, edge.anchor.y);
            continue;
        }
        if (result & display::ShapeParser::FillStyle0)
            builder.setFill0(parser.fill0, kEvenOdd);
        if (result & display::ShapeParser::FillStyle1)
            builder.setFill1(parser.fill1, kEvenOdd);
        if (result & display::ShapeParser::MoveTo)
            builder.moveTo(parser.currentPoint.x, parser.currentPoint.y);
    }
    std::unique_ptr<GPUShape> shape = builder.end();
    builder.setSingleFill(false);
    if (failed || !shape)
        return nullptr;
    shape->setFillStyle(1, std::make_unique<GPUSolidFill>());
    return shape;
}

std::unique_ptr<GPUMorphPath> GPUShapeReader::readMorphShape(GPUMorphPathRecorder& recorder, const uint8_t* data, int32_t start, int32_t end,
                                                            const Options& options)
{
    // The styles are read twice, at the start and at the end of the morph, for both of their states.
    display::ShapeParser first(nullptr, options.movie, data, start, end, display::MATRIX());
    display::ShapeParser last(nullptr, options.movie, data, start, end, display::MATRIX());
    constexpr int32_t kEndRatio = 65536;
    last.ratio = kEndRatio;
    for (display::ShapeParser* parser : {&first, &last}) {
        parser->lineStyleForm = options.lineStyleForm;
        parser->alpha = true;
        parser->buildCaches = false;
    }
    struct Colours {
        display::ShapeParser& parser;
        ~Colours() { display::RColor::deleteList(parser.takeColors()); }
    } firstColours{first}, lastColours{last};

    const uint32_t offset = first.reader.readU32();
    last.reader.readU32();
    const int64_t endEdges = int64_t(first.reader.position()) + offset;
    if ((offset & 0x80000000u) || endEdges > end || first.reader.error())
        return nullptr;
    if (!first.readMorphStyles(int32_t(endEdges)) || !last.readMorphStyles(int32_t(endEdges)) || first.error() || last.error())
        return nullptr;
    std::vector<std::unique_ptr<GPUFill>> fills;
    for (int32_t i = 1; i <= first.fillCount(); ++i) {
        const display::RColor* from = first.fillAt(i);
        const display::RColor* to = last.fillAt(i);
        fills.push_back(from && to ? morphFill(*from, *to, options.textures) : nullptr);
        if (!fills.back())
            return nullptr;
    }
    std::vector<std::unique_ptr<GPULineStyle>> lines;
    for (int32_t i = 1; i <= first.lineCount(); ++i) {
        const auto& from = first.lineAt(i);
        const auto& to = last.lineAt(i);
        auto style = std::make_unique<GPUMorphLineStyle>(from.recordWidth, to.recordWidth);
        style->setMiterLimit(uint16_t(from.miterLimit));
        style->startCap = (from.flags >> 6) & 3;
        style->endCap = (from.flags >> 8) & 3;
        style->join = (from.flags >> 4) & 3;
        if (from.colour && to.colour)
            style->fill = morphFill(*from.colour, *to.colour, options.textures);
        if (!style->fill)
            return nullptr;
        lines.push_back(std::move(style));
    }

    display::ShapeParser endParser(nullptr, options.movie, data, int32_t(endEdges), end, display::MATRIX());
    // The end shape's style records only move its pen.
    endParser.lenient = true;
    endParser.reader.resetBits();
    endParser.fillBits = int32_t(endParser.reader.getBits(4));
    endParser.lineBits = int32_t(endParser.reader.getBits(4));
    recorder.setWideArithmetic(options.wideArithmetic);
    recorder.begin(first.fillCount(), first.lineCount());
    display::SPOINT startPen{0, 0}, endPen{0, 0};
    for (;;) {
        display::ShapeParser::Edge from, to;
        const int result = first.readRecord(from);
        if (result == display::ShapeParser::EndRecord || first.error() || (result & display::ShapeParser::NewStyles))
            break;
        if (result != display::ShapeParser::EdgeRecord) {
            if (result & display::ShapeParser::FillStyle0)
                recorder.setFill0(first.fill0);
            if (result & display::ShapeParser::FillStyle1)
                recorder.setFill1(first.fill1);
            if (result & display::ShapeParser::LineStyleChange)
                recorder.setLine(first.line);
            continue;
        }
        int endResult = endParser.readRecord(to);
        if (endResult != display::ShapeParser::EdgeRecord && endResult != display::ShapeParser::EndRecord &&
            !(endResult & display::ShapeParser::NewStyles))
            endResult = endParser.readRecord(to);
        if (endResult != display::ShapeParser::EdgeRecord || endParser.error())
            break;
        if (from.start != startPen || to.start != endPen)
            recorder.moveTo(from.start.x, from.start.y, to.start.x, to.start.y);
        if (from.straight && to.straight)
            recorder.lineTo(from.anchor.x, from.anchor.y, to.anchor.x, to.anchor.y);
        else
            recorder.curveTo(from.control.x, from.control.y, from.anchor.x, from.anchor.y, to.control.x, to.control.y, to.anchor.x, to.anchor.y);
        startPen = from.anchor;
        endPen = to.anchor;
    }
    std::unique_ptr<GPUMorphPath> path = recorder.take();
    if (!path)
        return nullptr;
    for (size_t i = 0; i < fills.size(); ++i)
        path->setFillStyle(int32_t(i + 1), std::move(fills[i]));
    for (size_t i = 0; i < lines.size(); ++i)
        path->setLineStyle(int32_t(i + 1), std::move(lines[i]));
    return path;
}

} // namespace render
