#include "display/GraphicsReadback.h"

#include "display/GraphicsPathData.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/SubtreeMatrixWalk.h"
#include "display/render/ShapeBuilder.h"

#include <algorithm>
#include <cmath>

namespace display {

namespace {

uint32_t straightColour(uint32_t rgb, int16_t storedAlpha)
{
    const uint32_t alpha = uint32_t(std::clamp(storedAlpha / 100, 0, 255));
    return alpha << 24 | (rgb & 0xffffff);
}

// The walk over one drawing: segments go to the open fill and the open stroke.
class ReadbackWalk : public PathWalkSink {
public:
    ReadbackWalk(std::vector<ReadbackStyle>& out, const MATRIX& placement) : out_(out), placement_(placement) {}

    void fill(const uint8_t* command)
    {
        const bool lineFill = command[5];
        const uint8_t kind = ShapeBuilder::kindOf(command);
        if (lineFill) {
            if (line_ >= 0 && kind != ShapeBuilder::SolidFill) {
                out_[size_t(line_)].fill = kind == ShapeBuilder::BitmapFill ? ReadbackStyle::Bitmap : ReadbackStyle::Gradient;
                out_[size_t(line_)].fillCommand = command;
            }
            return;
        }
        fill_ = -1;
        if (kind == ShapeBuilder::SolidFill && command[4])
            return;
        ReadbackStyle style;
        if (kind == ShapeBuilder::SolidFill) {
            style.argb = straightColour(uint32_t(ShapeBuilder::readI32(command, 8)), ShapeBuilder::readI16(command, 6));
        } else if (kind == ShapeBuilder::BitmapFill || kind == ShapeBuilder::GradientFill) {
            style.fill = kind == ShapeBuilder::BitmapFill ? ReadbackStyle::Bitmap : ReadbackStyle::Gradient;
            style.fillCommand = command;
        } else {
            return;
        }
        fill_ = begin(std::move(style));
    }

    void endFill() { fill_ = -1; }

    void lineStyle(const uint8_t* command)
    {
        line_ = -1;
        if (command[2])
            return;
        ReadbackStyle style;
        style.lineWidth = ShapeBuilder::readI16(command, 8);
        style.argb = straightColour(uint32_t(ShapeBuilder::readI32(command, 12)), ShapeBuilder::readI16(command, 10));
        line_ = begin(std::move(style));
    }

    void setWinding(int32_t winding)
    {
        if (fill_ >= 0)
            out_[size_t(fill_)].winding = winding;
    }

    void moveTo(float x, float y) override
    {
        penX_ = x;
        penY_ = y;
        for (int32_t index : {fill_, line_}) {
            if (index >= 0)
                add(out_[size_t(index)], GraphicsPathData::MoveTo, {x, y});
        }
    }
    void lineTo(float x, float y) override { segment(GraphicsPathData::LineTo, {x, y}); }
    void curveTo(float cx, float cy, float ax, float ay) override { segment(GraphicsPathData::CurveTo, {cx, cy, ax, ay}); }
    // Cubics come back as quadratics within a pixel.
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) override
    {
        const float x[4] = {penX_, c1x, c2x, ax};
        const float y[4] = {penY_, c1y, c2y, ay};
        const std::vector<SPOINT> quadratics = ShapeBuilder::cubicToQuadratics(x, y, MATRIX(), 20);
        for (size_t i = 0; i + 1 < quadratics.size(); i += 2)
            curveTo(float(quadratics[i].x), float(quadratics[i].y), float(quadratics[i + 1].x), float(quadratics[i + 1].y));
    }

private:
    int32_t begin(ReadbackStyle style)
    {
        style.placement = placement_;
        out_.push_back(std::move(style));
        return int32_t(out_.size() - 1);
    }

    void segment(int32_t command, std::initializer_list<float> xy)
    {
        for (int32_t index : {fill_, line_}) {
            if (index < 0)
                continue;
            ReadbackStyle& style = out_[size_t(index)];
            // A style begun after the pen moved starts where the pen is.
            if (style.commands.empty())
                add(style, GraphicsPathData::MoveTo, {penX_, penY_});
            add(style, command, xy);
        }
        penX_ = *(xy.end() - 2);
        penY_ = *(xy.end() - 1);
    }

    void add(ReadbackStyle& style, int32_t command, std::initializer_list<float> xy)
    {
        style.commands.push_back(command);
        for (auto p = xy.begin(); p != xy.end(); p += 2) {
            const double x = *p, y = *(p + 1);
            style.points.push_back(float(placement_.getA() * x + placement_.getC() * y + placement_.tx));
            style.points.push_back(float(placement_.getB() * x + placement_.getD() * y + placement_.ty));
        }
    }

    std::vector<ReadbackStyle>& out_;
    MATRIX placement_;
    int32_t fill_ = -1;
    int32_t line_ = -1;
    float penX_ = 0;
    float penY_ = 0;
};

} // namespace

std::vector<ReadbackStyle> GraphicsReadback::read(const SObject& object, bool recurse)
{
    std::vector<ReadbackStyle> out;
    SubtreeMatrixWalk walk(object, MATRIX());
    while (const SObject* node = walk.next()) {
        if (!(node->flags & SObject::Visible)) {
            walk.skipChildren();
            continue;
        }
        if (const ShapeBuilder* builder = node->drawingBuffer())
            readDrawing(*builder, node->swfVersion(), walk.matrix(), out);
        if (!recurse)
            break;
    }
    return out;
}

void GraphicsReadback::readDrawing(const ShapeBuilder& builder, int32_t version, const MATRIX& placement,
                                   std::vector<ReadbackStyle>& out)
{
    const size_t firstStyle = out.size();
    ReadbackWalk walk(out, placement);
    for (const uint8_t* command = builder.firstCommand(); command; command = builder.nextCommand(command)) {
        switch (ShapeBuilder::kindOf(command)) {
        case ShapeBuilder::SolidFill:
        case ShapeBuilder::GradientFill:
        case ShapeBuilder::BitmapFill:
            walk.fill(command);
            break;
        case ShapeBuilder::EndFill:
            walk.endFill();
            break;
        case ShapeBuilder::LineStyle:
            walk.lineStyle(command);
            break;
        case ShapeBuilder::MoveTo:
            if (!command[2])
                walk.moveTo(float(ShapeBuilder::readI32(command, 4)), float(ShapeBuilder::readI32(command, 8)));
            break;
        case ShapeBuilder::LineTo:
            walk.lineTo(float(ShapeBuilder::readI32(command, 4)), float(ShapeBuilder::readI32(command, 8)));
            break;
        case ShapeBuilder::CurveTo:
            walk.curveTo(float(ShapeBuilder::readI32(command, 4)), float(ShapeBuilder::readI32(command, 8)),
                         float(ShapeBuilder::readI32(command, 12)), float(ShapeBuilder::readI32(command, 16)));
            break;
        case ShapeBuilder::CubicCurveTo:
            walk.cubicTo(float(ShapeBuilder::readI32(command, 4)), float(ShapeBuilder::readI32(command, 8)),
                         float(ShapeBuilder::readI32(command, 12)), float(ShapeBuilder::readI32(command, 16)),
                         float(ShapeBuilder::readI32(command, 20)), float(ShapeBuilder::readI32(command, 24)));
            break;
        case ShapeBuilder::Path:
            if (const GraphicsPathData* data = builder.pathData()) {
                const ShapeBuilder::PathCommand path = ShapeBuilder::pathOf(command);
                walk.setWinding(path.winding);
                data->walkPath(version, path.commands, path.coordinates, walk);
            }
            break;
        case ShapeBuilder::Triangles:
            if (const GraphicsPathData* data = builder.pathData()) {
                const ShapeBuilder::TrianglesCommand list = ShapeBuilder::trianglesOf(command);
                data->walkTriangles(list.vertices, list.indices, list.culling, walk);
            }
            break;
        default:
            break;
        }
    }
    // Moves that end a style draw nothing; every path command leaves one behind.
    for (size_t i = firstStyle; i < out.size(); ++i) {
        ReadbackStyle& style = out[i];
        while (!style.commands.empty() && style.commands.back() == GraphicsPathData::MoveTo) {
            style.commands.pop_back();
            style.points.resize(style.points.size() - 2);
        }
    }
}

} // namespace display
