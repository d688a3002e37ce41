// A drawing command buffer turned into rasterizer edges, strokes and fills.

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/Scale9Grid.h"
#include "display/bitmap/BitmapFillSource.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeBuilder.h"
#include "display/render/ShapeParser.h"
#include "display/render/Stroker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace display {

void ShapeBuilderDeleter::operator()(ShapeBuilder* builder) const
{
    delete builder;
}

ShapeBuilder& SObject::graphics()
{
    SObjectAuxiliaryData& record = makeAuxOwn();
    if (!record.graphics)
        record.graphics.reset(new ShapeBuilder);
    return *record.graphics;
}

namespace {

struct FloatPoint {
    float x;
    float y;
};

FloatPoint mid(FloatPoint a, FloatPoint b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

// Splits a cubic into at most 32 quadratics whose first controls stay within tolerance (device
// units, measured through m, the coefficients a, b, c, d, tx, ty) of the cubic's.
void splitCubic(const FloatPoint p[4], const std::array<float, 6>& m, float tolerance, int depth, std::vector<FloatPoint>& out)
{
    auto map = [&m](float x, float y, float& outX, float& outY) {
        outX = m[0] * x + m[2] * y + m[4];
        outY = m[1] * x + m[3] * y + m[5];
    };
    // The quadratic through the cubic's end points and midpoint B(1/2): control 2·B(1/2) − (P0 + P3)/2.
    const FloatPoint middle {0.125f * p[0].x + 0.375f * p[1].x + 0.375f * p[2].x + 0.125f * p[3].x,
        0.125f * p[0].y + 0.375f * p[1].y + 0.375f * p[2].y + 0.125f * p[3].y};
    const FloatPoint control {2 * middle.x - (p[0].x + p[3].x) * 0.5f, 2 * middle.y - (p[0].y + p[3].y) * 0.5f};
    float ex, ey, cx, cy;
    map(p[0].x / 3 + 2 * control.x / 3, p[0].y / 3 + 2 * control.y / 3, ex, ey);
    map(p[1].x, p[1].y, cx, cy);
    const float error = (ex - cx) * (ex - cx) + (ey - cy) * (ey - cy);
    if (depth >= 5 || error < 4 * tolerance * tolerance) {
        out.push_back(control);
        out.push_back(p[3]);
        return;
    }
    const FloatPoint a = mid(p[0], p[1]), b = mid(p[1], p[2]), c = mid(p[2], p[3]);
    const FloatPoint ab = mid(a, b), bc = mid(b, c), centre = mid(ab, bc);
    const FloatPoint first[4] = {p[0], a, ab, centre};
    const FloatPoint second[4] = {centre, bc, c, p[3]};
    splitCubic(first, m, tolerance, depth + 1, out);
    splitCubic(second, m, tolerance, depth + 1, out);
}

// The walk's state: current points, open fill contour and pending stroke.
class CommandWalk {
public:
    CommandWalk(SObject& obj, const RenderTransform& rt, uint32_t drawFlags, int maskMode)
        : obj_(obj), rt_(rt), list_(obj.displayList()), rasterizer_(list_ ? list_->rasterizer : nullptr),
          buildPaint_(!(drawFlags & 1)), strokes_(maskMode == 0),
          fillEdges_(list_ ? list_->player() : nullptr, list_, &obj.edges), strokeEdges_(list_ ? list_->player() : nullptr, list_, &obj.edges)
    {
        fillEdges_.fillRule = ruleEvenOdd;
    }

    SPOINT map(SPOINT p) const { return rt_.grid ? rt_.grid->mapPoint(p) : rt_.matrix.transformPoint(p); }

    void fill(const uint8_t* command)
    {
        const bool lineFill = command[5];
        if (!lineFill) {
            closeFill();
            fillEdges_.fill0 = nullptr;
            bitmapFill_ = ShapeBuilder::kindOf(command) == ShapeBuilder::BitmapFill ? command : nullptr;
        }
        const bool noFill = ShapeBuilder::kindOf(command) == ShapeBuilder::SolidFill && command[4];
        if (noFill && !lineFill)
            return;
        RColor* colour = newColour();
        if (ShapeBuilder::kindOf(command) == ShapeBuilder::SolidFill) {
            setColour(*colour, uint32_t(ShapeBuilder::readI32(command, 8)), ShapeBuilder::readI16(command, 6));
        } else if (ShapeBuilder::kindOf(command) == ShapeBuilder::BitmapFill) {
            setBitmap(*colour, command, *ShapeBuilder::matrixOf(command));
        } else if (ShapeBuilder::kindOf(command) == ShapeBuilder::ShaderFill) {
            setShader(*colour, command);
        } else {
            colour->kind = RColor::kindGradient;
            colour->fillType = ShapeBuilder::gradientStyleTypeOf(command);
            colour->gradient = *ShapeBuilder::gradientOf(command);
            colour->paintMatrix = *ShapeBuilder::matrixOf(command);
            setPaintInverse(*colour, colour->paintMatrix, rt_.matrix, pixelScale(), obj_.swfVersion());
        }
        prepare(*colour);
        if (lineFill)
            lineColour_ = colour;
        else
            fillEdges_.fill0 = colour;
    }

    void lineStyle(const uint8_t* command)
    {
        finishStroke();
        lineActive_ = !command[2] && strokes_;
        if (!lineActive_)
            return;
        const uint16_t flags = uint16_t(ShapeBuilder::readI16(command, 6));
        lineFlags_ = flags;
        miterLimit_ = uint16_t(ShapeBuilder::readI16(command, 4));
        lineWidth_ = strokeWidth(ShapeBuilder::readI16(command, 8), flags);
        // The colour is made with the line's first segment, so that it lies above a fill begun
        // between the two.
        lineStyle_ = command;
        lineColour_ = nullptr;
    }

    void moveTo(const uint8_t* command)
    {
        closeFill();
        finishStroke();
        if (command[2])
            return;
        contourStart_ = {ShapeBuilder::readI32(command, 4), ShapeBuilder::readI32(command, 8)};
        pen_ = contourStart_;
        previous_ = map(pen_);
    }

    void lineTo(SPOINT to)
    {
        CurveSegment s;
        s.setLine(previous_, map(to));
        add(s, to);
    }

    void curveTo(SPOINT control, SPOINT to)
    {
        CurveSegment s;
        s.setCurve(previous_, map(control), map(to));
        add(s, to);
    }

    void cubicTo(const uint8_t* command)
    {
        const std::vector<SPOINT> quadratics = ShapeBuilder::cubicToQuadratics(command, pen_, rt_.matrix, float(list_ ? list_->pixelScale() : 1));
        for (size_t i = 0; i + 1 < quadratics.size(); i += 2)
            curveTo(quadratics[i], quadratics[i + 1]);
    }

    void endFill()
    {
        closeFill();
        fillEdges_.fill0 = nullptr;
        bitmapFill_ = nullptr;
    }

    // A path command: each figure is filled only when it has two segments or more, closed back to its start.
    void path(const GraphicsPathData& data, const uint8_t* command)
    {
        const ShapeBuilder::PathCommand path = ShapeBuilder::pathOf(command);
        fillEdges_.fillRule = path.winding == ShapeBuilder::WindingNonZero ? ruleNonZero : ruleEvenOdd;
        PathSink sink(*this);
        data.walkPath(obj_.swfVersion(), path.commands, path.coordinates, sink);
        endFigure();
        fillEdges_.fillRule = ruleEvenOdd;
    }

    // A triangles command: each triangle left by the culling is filled (with a bitmap fill and texture
    // coordinates, by its own mapping of the bitmap) and stroked.
    void triangles(const GraphicsPathData& data, const uint8_t* command)
    {
        const ShapeBuilder::TrianglesCommand list = ShapeBuilder::trianglesOf(command);
        const float* xy = data.coordinates() + list.vertices.first;
        const int32_t vertexCount = list.vertices.size() / 2;
        const int32_t perVertex = vertexCount > 0 ? list.uvt.size() / vertexCount : 0;
        const bool textured = bitmapFill_ && (perVertex == 2 || perVertex == 3);
        RColor* const areaFill = fillEdges_.fill0;
        data.forEachTriangle(list.vertices, list.indices, [&](const int32_t at[3]) {
            SPOINT local[3], device[3];
            for (int32_t k = 0; k < 3; ++k) {
                local[k] = {int32_t(lrintf(xy[2 * at[k]])), int32_t(lrintf(xy[2 * at[k] + 1]))};
                device[k] = map(local[k]);
            }
            const int64_t area = int64_t(device[1].x - device[0].x) * (device[2].y - device[0].y) -
                                 int64_t(device[2].x - device[0].x) * (device[1].y - device[0].y);
            if (list.culling != 0 && area * list.culling >= 0)
                return;
            if (textured && areaFill) {
                const float* uvt = data.textureCoordinates() + list.uvt.first;
                RColor* projected = perVertex == 3 ? projectedColour(device, uvt, at) : nullptr;
                fillEdges_.fill0 = projected ? projected : texturedColour(local, uvt, at, perVertex);
            }
            contourStart_ = local[0];
            pen_ = local[0];
            previous_ = device[0];
            closed_ = false;
            lineTo(local[1]);
            lineTo(local[2]);
            lineTo(local[0]);
            finishStroke();
        });
        fillEdges_.fill0 = areaFill;
    }

    void finish()
    {
        closeFill();
        finishStroke();
    }

private:
    // Hands the path's segments to the walk, keeping a figure's fill segments until it is known to
    // have two of them.
    class PathSink : public PathWalkSink {
    public:
        explicit PathSink(CommandWalk& walk) : walk_(walk) {}
        void moveTo(float x, float y) override { walk_.figureMove(rounded(x, y)); }
        void lineTo(float x, float y) override { walk_.figureSegment(nullptr, rounded(x, y)); }
        void curveTo(float cx, float cy, float ax, float ay) override
        {
            const SPOINT control = rounded(cx, cy);
            walk_.figureSegment(&control, rounded(ax, ay));
        }
        void cubicTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) override
        {
            const float x[4] = {float(walk_.pen_.x), c1x, c2x, ax};
            const float y[4] = {float(walk_.pen_.y), c1y, c2y, ay};
            const std::vector<SPOINT> quadratics = ShapeBuilder::cubicToQuadratics(x, y, walk_.rt_.matrix, walk_.tolerance());
            for (size_t i = 0; i + 1 < quadratics.size(); i += 2)
                walk_.figureSegment(&quadratics[i], quadratics[i + 1]);
        }

    private:
        static SPOINT rounded(float x, float y) { return {int32_t(lrintf(x)), int32_t(lrintf(y))}; }
        CommandWalk& walk_;
    };

    int32_t pixelScale() const { return list_ ? list_->pixelScale() : 1; }
    float tolerance() const { return float(pixelScale()); }

    void figureMove(SPOINT to)
    {
        endFigure();
        finishStroke();
        contourStart_ = to;
        pen_ = to;
        previous_ = map(to);
        figureStart_ = previous_;
    }

    void figureSegment(const SPOINT* control, SPOINT to)
    {
        CurveSegment segment;
        if (control)
            segment.setCurve(previous_, map(*control), map(to));
        else
            segment.setLine(previous_, map(to));
        stroke(segment);
        if (fillEdges_.fill0)
            figure_.push_back(segment);
        previous_ = segment.anchor2;
        pen_ = to;
    }

    void endFigure()
    {
        if (figure_.size() >= 2 && fillEdges_.fill0) {
            for (const CurveSegment& segment : figure_)
                fillEdges_.addCurve(segment);
            if (previous_ != figureStart_) {
                CurveSegment closing;
                closing.setLine(previous_, figureStart_);
                fillEdges_.addCurve(closing);
            }
        }
        figure_.clear();
    }

    void prepare(RColor& colour)
    {
        if (obj_.clipDepth())
            colour.kind = RColor::kindClip;
        if (buildPaint_ && rasterizer_)
            rasterizer_->buildCache(colour);
    }

    void setBitmap(RColor& colour, const uint8_t* command, const MATRIX& paint)
    {
        BitmapFillSource* source = ShapeBuilder::bitmapOf(command);
        colour.setColorARGB(RColor::fallbackColor);
        if (!source || !source->character())
            return;
        colour.kind = RColor::kindBitmap;
        colour.bitmap = source->character();
        // Bitmap fill type: 0x40, plus 1 when clipped and 2 when not smoothed.
        colour.fillType = uint8_t(0x40 | (command[6] ? 1 : 0) | (command[7] ? 0 : 2));
        colour.paintMatrix = paint;
        colour.colorTransform = rt_.colorTransform;
        setPaintInverse(colour, colour.paintMatrix, rt_.matrix, pixelScale(), obj_.swfVersion());
        const ColorTransform& ct = colour.colorTransform;
        if (!ct.isIdentity() && (ct.multiplier[ColorTransform::Alpha] <= 255 || ct.offset[ColorTransform::Alpha] < 0))
            colour.blend = RColor::blendTranslucent;
    }

    // Shader pixels map to twips as a bitmap's do; the shader's output lies over what is below.
    void setShader(RColor& colour, const uint8_t* command)
    {
        colour.setColorARGB(RColor::fallbackColor);
        const ShaderSource* shader = ShapeBuilder::shaderOf(command);
        if (!shader)
            return;
        colour.kind = RColor::kindShader;
        colour.shader = shader;
        colour.blend = RColor::blendTranslucent;
        colour.paintMatrix = *ShapeBuilder::matrixOf(command);
        colour.colorTransform = rt_.colorTransform;
        setPaintInverse(colour, colour.paintMatrix, rt_.matrix, pixelScale(), obj_.swfVersion());
    }

    // The bitmap fill of one triangle whose vertices carry a perspective value t: u · t, v · t and t are
    // interpolated across the screen and divided at each pixel, so that each vertex shows its texture
    // coordinate and the texture recedes as t falls. None without a rasterizer that draws such fills,
    // or for a triangle without area or with a t that is not positive.
    RColor* projectedColour(const SPOINT device[3], const float* uvt, const int32_t at[3])
    {
        BitmapFillSource* source = ShapeBuilder::bitmapOf(bitmapFill_);
        SCharacter* character = source ? source->character() : nullptr;
        SBitmapCore* bitmap = character ? character->bitmapCore.get() : nullptr;
        if (!rasterizer_ || !bitmap)
            return nullptr;
        const bool clamped = bitmapFill_[6] != 0;
        const double scale = pixelScale() > 0 ? pixelScale() : 1;
        double x[3], y[3], values[3][3];
        for (int32_t k = 0; k < 3; ++k) {
            const double t = uvt[3 * at[k] + 2];
            if (!(t > 0) || !std::isfinite(t))
                return nullptr;
            x[k] = device[k].x / scale;
            y[k] = device[k].y / scale;
            // Clamped fills take 16.16 positions whose whole numbers are pixel centres.
            const double u = uvt[3 * at[k]], v = uvt[3 * at[k] + 1];
            values[0][k] = (clamped ? u * bitmap->width() - 0.5 : u) * 65536 * t;
            values[1][k] = (clamped ? v * bitmap->height() - 0.5 : v) * 65536 * t;
            values[2][k] = t;
        }
        const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (det == 0)
            return nullptr;
        float mapping[3][3];
        for (int32_t row = 0; row < 3; ++row) {
            const double* q = values[row];
            const double a = ((q[1] - q[0]) * (y[2] - y[0]) - (q[2] - q[0]) * (y[1] - y[0])) / det;
            const double b = ((x[1] - x[0]) * (q[2] - q[0]) - (x[2] - x[0]) * (q[1] - q[0])) / det;
            mapping[row][0] = float(a);
            mapping[row][1] = float(b);
            mapping[row][2] = float(q[0] - a * x[0] - b * y[0]);
        }
        RColor* colour = newColour();
        // Pixels are sampled at their centres.
        if (!rasterizer_->setProjectedBitmapFill(*colour, &rt_.colorTransform, bitmap, mapping, 0.5f, 0.5f, clamped, bitmapFill_[7] != 0))
            colour->setColorARGB(RColor::fallbackColor);
        prepare(*colour);
        return colour;
    }

    // The bitmap fill of one triangle: the bitmap placed so that each vertex shows its texture coordinate
    // (u and v in parts of the bitmap's width and height).
    RColor* texturedColour(const SPOINT local[3], const float* uvt, const int32_t at[3], int32_t perVertex)
    {
        BitmapFillSource* source = ShapeBuilder::bitmapOf(bitmapFill_);
        SCharacter* character = source ? source->character() : nullptr;
        const double width = character && character->bitmapCore ? character->bitmapCore->width() : 0;
        const double height = character && character->bitmapCore ? character->bitmapCore->height() : 0;
        double u[3], v[3];
        for (int32_t k = 0; k < 3; ++k) {
            u[k] = double(uvt[perVertex * at[k]]) * width;
            v[k] = double(uvt[perVertex * at[k] + 1]) * height;
        }
        // Texture frame (bitmap pixels) to the triangle's frame (twips): T·inverse(texture frame).
        const double ta = u[1] - u[0], tb = v[1] - v[0], tc = u[2] - u[0], td = v[2] - v[0];
        const double det = ta * td - tb * tc;
        MATRIX paint;
        if (det != 0) {
            const double ia = td / det, ib = -tb / det, ic = -tc / det, id = ta / det;
            const double pa = local[1].x - local[0].x, pb = local[1].y - local[0].y;
            const double pc = local[2].x - local[0].x, pd = local[2].y - local[0].y;
            const double a = ia * pa + ib * pc, b = ia * pb + ib * pd;
            const double c = ic * pa + id * pc, d = ic * pb + id * pd;
            paint.setFloats(float(a), float(b), float(c), float(d));
            paint.tx = int32_t(std::lrint(local[0].x - (a * u[0] + c * v[0])));
            paint.ty = int32_t(std::lrint(local[0].y - (b * u[0] + d * v[0])));
        }
        RColor* colour = newColour();
        setBitmap(*colour, bitmapFill_, paint);
        prepare(*colour);
        return colour;
    }

    RColor* newColour()
    {
        auto* colour = new RColor;
        colour->layerKey = counter_++ & 0xffff;
        colour->next = obj_.colors;
        obj_.colors = colour;
        return colour;
    }

    void setColour(RColor& colour, uint32_t rgb, int16_t storedAlpha)
    {
        const int32_t alpha = std::clamp(storedAlpha / 100, 0, 255);
        colour.setSolidColour(&rt_.colorTransform, int32_t((rgb >> 16) & 0xff), int32_t((rgb >> 8) & 0xff), int32_t(rgb & 0xff), alpha);
    }

    int32_t strokeWidth(int32_t width, uint16_t flags) const
    {
        const bool capture = list_ && list_->graphicsCapture;
        const uint16_t mode = capture ? 0 : flags & ShapeBuilder::ScaleModeMask;
        if (mode == 0)
            return rt_.matrix.scaleLineWidth(width);
        if (mode == ShapeBuilder::ScaleNone)
            return std::max(1, width * (list_ ? list_->pixelScale() : 1) / 20);
        const SPOINT v = rt_.matrix.deltaTransformPoint({width, width});
        return std::max(1, std::abs(mode == ShapeBuilder::ScaleVertical ? v.x : v.y));
    }

    void add(const CurveSegment& segment, SPOINT to)
    {
        closed_ = to == contourStart_;
        stroke(segment);
        if (fillEdges_.fill0)
            fillEdges_.addCurve(segment);
        previous_ = segment.anchor2;
        pen_ = to;
    }

    void stroke(const CurveSegment& segment)
    {
        if (lineActive_ && !lineColour_ && lineStyle_) {
            lineColour_ = newColour();
            setColour(*lineColour_, uint32_t(ShapeBuilder::readI32(lineStyle_, 12)), ShapeBuilder::readI16(lineStyle_, 10));
            if (buildPaint_ && rasterizer_)
                rasterizer_->buildCache(*lineColour_);
        }
        if (lineActive_ && lineColour_ && rasterizer_) {
            if (!stroker_) {
                strokeEdges_.fill0 = lineColour_;
                stroker_ = rasterizer_->newStroker(strokeEdges_, lineFlags_, miterLimit_);
                if (stroker_)
                    stroker_->begin(lineWidth_, lineColour_);
            }
            if (stroker_)
                stroker_->addSegment(segment);
        }
    }

    void closeFill()
    {
        if (!fillEdges_.fill0 || closed_)
            return;
        const SPOINT start = map(contourStart_);
        if (start != previous_) {
            CurveSegment closing;
            closing.setLine(previous_, start);
            fillEdges_.addCurve(closing);
        }
        closed_ = true;
    }

    void finishStroke()
    {
        if (!stroker_)
            return;
        stroker_->end();
        stroker_.reset();
    }

    SObject& obj_;
    const RenderTransform& rt_;
    DisplayList* list_;
    Rasterizer* rasterizer_;
    bool buildPaint_;
    bool strokes_;
    EdgeBuilder fillEdges_;
    EdgeBuilder strokeEdges_;
    std::unique_ptr<Stroker> stroker_;
    RColor* lineColour_ = nullptr;
    const uint8_t* lineStyle_ = nullptr;
    bool lineActive_ = false;
    uint16_t lineFlags_ = 0;
    uint16_t miterLimit_ = 0;
    int32_t lineWidth_ = 0;
    SPOINT pen_;
    SPOINT previous_;
    SPOINT contourStart_;
    bool closed_ = true;
    int32_t counter_ = 0;
    // The area's bitmap fill command while one is active, for textured triangles.
    const uint8_t* bitmapFill_ = nullptr;
    std::vector<CurveSegment> figure_;
    SPOINT figureStart_;
};

} // namespace

std::vector<SPOINT> ShapeBuilder::cubicToQuadratics(const uint8_t* command, SPOINT pen, const MATRIX& measure, float tolerance)
{
    const float x[4] = {float(pen.x), float(readI32(command, 4)), float(readI32(command, 12)), float(readI32(command, 20))};
    const float y[4] = {float(pen.y), float(readI32(command, 8)), float(readI32(command, 16)), float(readI32(command, 24))};
    return cubicToQuadratics(x, y, measure, tolerance);
}

std::vector<SPOINT> ShapeBuilder::cubicToQuadratics(const float x[4], const float y[4], const MATRIX& measure, float tolerance)
{
    const FloatPoint p[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
    std::vector<FloatPoint> quadratics;
    // Fixed or float, the measure is read as floats.
    splitCubic(p, MATRIX::toFloats(measure), tolerance, 0, quadratics);
    std::vector<SPOINT> out;
    out.reserve(quadratics.size());
    for (const FloatPoint& q : quadratics)
        out.push_back({int32_t(lrintf(q.x)), int32_t(lrintf(q.y))});
    return out;
}

void ShapeBuilder::drawSoftware(SObject& obj, const RenderTransform& rt, uint32_t drawFlags, int maskMode) const
{
    CommandWalk walk(obj, rt, drawFlags, maskMode);
    for (const uint8_t* command = firstCommand(); command; command = nextCommand(command)) {
        switch (kindOf(command)) {
        case SolidFill:
        case GradientFill:
        case BitmapFill:
        case ShaderFill:
            walk.fill(command);
            break;
        case Path:
            if (pathData_)
                walk.path(*pathData_, command);
            break;
        case Triangles:
            if (pathData_)
                walk.triangles(*pathData_, command);
            break;
        case MoveTo:
            walk.moveTo(command);
            break;
        case LineTo:
            walk.lineTo({readI32(command, 4), readI32(command, 8)});
            break;
        case CurveTo:
            walk.curveTo({readI32(command, 4), readI32(command, 8)}, {readI32(command, 12), readI32(command, 16)});
            break;
        case CubicCurveTo:
            walk.cubicTo(command);
            break;
        case LineStyle:
            walk.lineStyle(command);
            break;
        case EndFill:
            walk.endFill();
            break;
        default:
            break;
        }
    }
    walk.finish();
}

} // namespace display
