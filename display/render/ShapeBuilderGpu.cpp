// A drawing command buffer converted into GPU sub-paths, fills and line styles.

#include "display/SObject.h"
#include "display/render/GpuPath.h"
#include "display/render/ShapeBuilder.h"

#include <cmath>

namespace display {

std::unique_ptr<GpuFill> ShapeBuilder::makeGpuFill(const uint8_t* command)
{
    auto fill = std::make_unique<GpuFill>();
    switch (kindOf(command)) {
    case SolidFill: {
        const uint32_t alpha = uint32_t(readI16(command, 6)) / 100;
        fill->argb = (uint32_t(readI32(command, 8)) & 0xffffff) | alpha << 24;
        fill->translucent = alpha < 255;
        return fill;
    }
    case GradientFill: {
        const int32_t bits = readI32(command, 24);
        const GradientStyleType type = gradientStyleTypeOf(command);
        fill->type = GpuFill::Gradient;
        fill->gradientType = type == LinearGradient ? GpuFill::Linear : type == RadialGradient ? GpuFill::Radial : GpuFill::Focal;
        fill->gradient = *gradientOf(command);
        fill->spread = (bits & Reflect) ? GpuFill::Reflect : (bits & Repeat) ? GpuFill::Repeat : GpuFill::Pad;
        fill->linearRgb = bits & LinearRgb;
        const int32_t focal = bits & FocalMask;
        fill->focalRatio = float((focal & 0x100) ? focal - 0x200 : focal) / 256.0f;
        fill->matrix = *matrixOf(command);
        return fill;
    }
    case BitmapFill:
        fill->type = GpuFill::Bitmap;
        fill->bitmap = bitmapOf(command);
        fill->matrix = *matrixOf(command);
        fill->repeat = !command[6];
        fill->smooth = command[7];
        return fill;
    case ShaderFill:
        fill->argb = 0xffff00ff;
        return fill;
    default:
        return nullptr;
    }
}

GpuLineStyle ShapeBuilder::makeGpuLineStyle(const uint8_t* command, const uint8_t* lineFill)
{
    GpuLineStyle style;
    style.width = readI16(command, 8);
    style.miterLimit = uint16_t(readI16(command, 4));
    if (auto fill = lineFill ? makeGpuFill(lineFill) : nullptr) {
        style.fill = *fill;
    } else {
        const uint32_t alpha = uint32_t(readI16(command, 10)) / 100;
        style.fill.argb = (uint32_t(readI32(command, 12)) & 0xffffff) | alpha << 24;
        style.fill.translucent = alpha < 255;
    }
    const uint16_t flags = uint16_t(readI16(command, 6));
    style.startCap = (flags & 0x40) ? GpuLineStyle::CapNone : (flags & 0x80) ? GpuLineStyle::CapSquare : GpuLineStyle::CapRound;
    style.endCap = (flags & 0x100) ? GpuLineStyle::CapNone : (flags & 0x200) ? GpuLineStyle::CapSquare : GpuLineStyle::CapRound;
    style.joint = (flags & JointBevel) ? GpuLineStyle::JointBevel : (flags & JointMiter) ? GpuLineStyle::JointMiter : GpuLineStyle::JointRound;
    style.scaleMode = flags & ScaleModeMask;
    return style;
}

namespace {

class GpuConversion : public PathWalkSink {
public:
    explicit GpuConversion(GpuPathBuilder& builder) : builder_(builder), out_(std::make_unique<GpuPathList>())
    {
        builder_.beginSubPath(1, 1);
    }

    // Drawing after a path or triangles command goes on in a sub-path of its own.
    void beforeSegment()
    {
        if (!afterPath_)
            return;
        afterPath_ = false;
        restart();
        builder_.moveTo(pen_.x, pen_.y);
    }

    // A path command fills by its own winding rule, in a new sub-path unless it goes on from the
    // previous path command.
    void beginPath(const ShapeBuilder::PathCommand& path)
    {
        evenOdd_ = path.winding != ShapeBuilder::WindingNonZero;
        if (!path.continues) {
            closeContour();
            restart();
            builder_.moveTo(pen_.x, pen_.y);
        }
    }
    void endPath() { afterPath_ = true; }

    // Triangles go in a sub-path of their own; filled with a bitmap and not stroked they are one
    // textured mesh, else path geometry.
    void triangles(const GraphicsPathData& data, const ShapeBuilder::TrianglesCommand& list)
    {
        if (!fill_ && !lineStyle_)
            return;
        closeContour();
        restart();
        const bool mesh = fill_ && !lineStyle_ && !fills_.empty() && fills_.back().type == GpuFill::Bitmap;
        if (!mesh) {
            data.walkTriangles(list.vertices, list.indices, list.culling, *this);
            return;
        }
        GpuTriangles triangles;
        triangles.vertices = data.coordinates() + list.vertices.first;
        triangles.vertexCount = list.vertices.size() / 2;
        triangles.indices = list.indices.size() > 0 ? data.commands() + list.indices.first : nullptr;
        triangles.indexCount = list.indices.size();
        const int32_t perVertex = triangles.vertexCount > 0 ? list.uvt.size() / triangles.vertexCount : 0;
        if (perVertex == 2 || perVertex == 3) {
            triangles.uvt = data.textureCoordinates() + list.uvt.first;
            triangles.valuesPerVertex = perVertex;
        }
        triangles.culling = list.culling;
        if (auto made = builder_.texturedTriangles(triangles, fills_.back()))
            out_->subPaths.push_back(std::move(made));
    }

    void moveTo(const uint8_t* command)
    {
        closeContour();
        if (command[2])
            return;
        moveToPoint({ShapeBuilder::readI32(command, 4), ShapeBuilder::readI32(command, 8)});
    }

    void moveToPoint(SPOINT p)
    {
        if (lineStyle_ && !fill_) {
            if (++contours_ > ShapeBuilder::maxGpuContours)
                restart();
        }
        reselect();
        builder_.moveTo(p.x, p.y);
        start_ = pen_ = p;
    }

    // Path and triangle commands arrive as moves, lines and curves through the path walk.
    void moveTo(float x, float y) override
    {
        closeContour();
        moveToPoint(rounded(x, y));
    }
    void lineTo(float x, float y) override { lineTo(rounded(x, y)); }
    void curveTo(float cx, float cy, float ax, float ay) override { curveTo(rounded(cx, cy), rounded(ax, ay)); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) override
    {
        const float x[4] = {float(pen_.x), c1x, c2x, ax};
        const float y[4] = {float(pen_.y), c1y, c2y, ay};
        curves(ShapeBuilder::cubicToQuadratics(x, y, pixelMeasure(), 4));
    }

    void lineTo(SPOINT p)
    {
        builder_.lineTo(p.x, p.y);
        pen_ = p;
    }

    void curveTo(SPOINT c, SPOINT p)
    {
        builder_.curveTo(c.x, c.y, p.x, p.y);
        pen_ = p;
    }

    void cubicTo(const uint8_t* command)
    {
        curves(ShapeBuilder::cubicToQuadratics(command, pen_, pixelMeasure(), 4));
    }

    void lineStyle(const uint8_t* command)
    {
        if (lineStyle_)
            builder_.selectLineStyle(0);
        lineStyle_ = nullptr;
        lineFill_ = nullptr;
        if (command[2])
            return;
        lineStyle_ = command;
        addLineStyle();
    }

    void lineFill(const uint8_t* command)
    {
        if (!lineStyle_)
            return;
        lineFill_ = command;
        addLineStyle();
    }

    void fill(const uint8_t* command)
    {
        if (fill_ || fillEnded_ || lineStyle_) {
            if (lineStyle_ || contours_ > ShapeBuilder::maxGpuContours - 1) {
                restart();
            } else {
                closeContour();
                ++contours_;
            }
        }
        builder_.moveTo(start_.x, start_.y);
        fill_ = command;
        if (auto made = ShapeBuilder::makeGpuFill(command)) {
            fills_.push_back(*made);
            builder_.selectFill(int(fills_.size()), evenOdd_);
        }
        if (lineStyle_)
            builder_.selectLineStyle(int(lineStyles_.size()));
    }

    void endFill()
    {
        if (fill_) {
            closeContour();
            builder_.selectFill(0, evenOdd_);
            fillEnded_ = true;
            fill_ = nullptr;
        }
        builder_.moveTo(pen_.x, pen_.y);
        evenOdd_ = true;
    }

    std::unique_ptr<GpuPathList> finish()
    {
        finishSubPath();
        return std::move(out_);
    }

private:
    static SPOINT rounded(float x, float y) { return {int32_t(lrintf(x)), int32_t(lrintf(y))}; }
    // Path space is twips: tolerance 4 measured at a fifth of the size is one pixel.
    static MATRIX pixelMeasure() { return MATRIX::scaleFloat(0.2f, 0.2f); }

    void curves(const std::vector<SPOINT>& quadratics)
    {
        for (size_t i = 0; i + 1 < quadratics.size(); i += 2)
            curveTo(quadratics[i], quadratics[i + 1]);
    }

    void closeContour()
    {
        if (fill_ && pen_ != start_) {
            builder_.lineTo(start_.x, start_.y);
            pen_ = start_;
        }
    }

    void addLineStyle()
    {
        lineStyles_.push_back(ShapeBuilder::makeGpuLineStyle(lineStyle_, lineFill_));
        builder_.selectLineStyle(int(lineStyles_.size()));
    }

    void reselect()
    {
        if (fill_ && !fills_.empty())
            builder_.selectFill(int(fills_.size()), evenOdd_);
        if (lineStyle_ && !lineStyles_.empty())
            builder_.selectLineStyle(int(lineStyles_.size()));
    }

    void restart()
    {
        finishSubPath();
        builder_.beginSubPath(1, 1);
        contours_ = 0;
        if (fill_) {
            if (auto made = ShapeBuilder::makeGpuFill(fill_))
                fills_.push_back(*made);
        }
        if (lineStyle_)
            lineStyles_.push_back(ShapeBuilder::makeGpuLineStyle(lineStyle_, lineFill_));
        reselect();
    }

    void finishSubPath()
    {
        std::unique_ptr<GpuSubPath> subPath = builder_.endSubPath();
        if (subPath && !subPath->isEmpty()) {
            for (size_t i = 0; i < fills_.size(); ++i)
                subPath->setFill(int(i + 1), fills_[i]);
            for (size_t i = 0; i < lineStyles_.size(); ++i)
                subPath->setLineStyle(int(i + 1), lineStyles_[i]);
            out_->subPaths.push_back(std::move(subPath));
        }
        fills_.clear();
        lineStyles_.clear();
    }

    GpuPathBuilder& builder_;
    std::unique_ptr<GpuPathList> out_;
    std::vector<GpuFill> fills_;
    std::vector<GpuLineStyle> lineStyles_;
    const uint8_t* fill_ = nullptr;
    const uint8_t* lineStyle_ = nullptr;
    const uint8_t* lineFill_ = nullptr;
    SPOINT start_;
    SPOINT pen_;
    int contours_ = 0;
    bool evenOdd_ = true;
    bool afterPath_ = false;
    bool fillEnded_ = false;
};

} // namespace

std::unique_ptr<GpuPathList> ShapeBuilder::buildGpuPath(GpuPathBuilder& builder) const
{
    GpuConversion conversion(builder);
    for (const uint8_t* command = firstCommand(); command; command = nextCommand(command)) {
        const uint8_t kind = kindOf(command);
        if (kind == MoveTo || kind == LineTo || kind == CurveTo || kind == CubicCurveTo)
            conversion.beforeSegment();
        switch (kind) {
        case MoveTo:
            conversion.moveTo(command);
            break;
        case LineTo:
            conversion.lineTo({readI32(command, 4), readI32(command, 8)});
            break;
        case CurveTo:
            conversion.curveTo({readI32(command, 4), readI32(command, 8)}, {readI32(command, 12), readI32(command, 16)});
            break;
        case CubicCurveTo:
            conversion.cubicTo(command);
            break;
        case LineStyle:
            conversion.lineStyle(command);
            break;
        case EndFill:
            conversion.endFill();
            break;
        case SolidFill:
        case GradientFill:
        case BitmapFill:
        case ShaderFill:
            if (command[5])
                conversion.lineFill(command);
            else
                conversion.fill(command);
            break;
        case Path:
            if (pathData_) {
                const PathCommand path = pathOf(command);
                conversion.beginPath(path);
                // The conversion knows no object: cubics are drawn as the newest content draws them.
                pathData_->walkPath(SObject::versionOutsideTimeline, path.commands, path.coordinates, conversion);
                conversion.endPath();
            }
            break;
        case Triangles:
            if (pathData_) {
                conversion.triangles(*pathData_, trianglesOf(command));
                conversion.endPath();
            }
            break;
        default:
            break;
        }
    }
    return conversion.finish();
}

} // namespace display
