#include "render/gpu/GPUShapeReader.h"

#include "display/render/RColor.h"
#include "display/render/ShapeParser.h"
#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <algorithm>
#include <vector>

namespace render {

namespace {

// Bitmap and gradient fills draw through their own paths once those exist on the GPU; until then
// they stand in as the opaque red the reader uses for a missing bitmap.
constexpr uint32_t kStandInColor = 0xFFFF0000;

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
bool takeStyles(const display::ShapeParser& parser, StyleSet& styles)
{
    for (int32_t i = 1; i <= parser.fillCount(); ++i) {
        const display::RColor* colour = parser.fillAt(i);
        if (!colour || !knownFillType(colour->fillType))
            return false;
        const bool solid = colour->kind == display::RColor::kindSolid;
        styles.fills.push_back(std::make_unique<GPUSolidFill>(solid ? straightColor(*colour) : kStandInColor));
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
        if (!takeStyles(parser, styles)) {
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
