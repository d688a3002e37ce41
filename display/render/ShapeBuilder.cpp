#include "display/render/ShapeBuilder.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/GraphicsPathData.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapFillSource.h"
#include "display/render/GradientRecord.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace display {

namespace {

constexpr uint8_t commandSizes[] = {3, 8, 3, 3, 5, 7, 4, 1, 6, 8, 7, 8, 1};

template <typename T>
void put(uint8_t* command, int offset, T value)
{
    std::memcpy(command + offset, &value, sizeof(T));
}

template <typename T>
T get(const uint8_t* command, int offset)
{
    T value;
    std::memcpy(&value, command + offset, sizeof(T));
    return value;
}

int16_t alphaToStored(double alphaPercent)
{
    if (!(alphaPercent > 0))
        return 0;
    if (alphaPercent > 100)
        return 25500;
    return int16_t(alphaPercent * 255);
}

SRECT grown(SRECT r, int32_t d)
{
    if (r.isEmpty())
        return r;
    r.xmin -= d;
    r.xmax += d;
    r.ymin -= d;
    r.ymax += d;
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        r.setEmpty();
    return r;
}

} // namespace

ShapeBuilder::ShapeBuilder()
{
    clear(nullptr);
}

ShapeBuilder::~ShapeBuilder()
{
    clear(nullptr);
}

int ShapeBuilder::sizeWordsOf(uint8_t kind)
{
    return kind < sizeof(commandSizes) ? commandSizes[kind] : 1;
}

const uint8_t* ShapeBuilder::nextCommand(const uint8_t* command) const
{
    const uint8_t* next = command + 4 * command[1];
    const uint8_t* last = reinterpret_cast<const uint8_t*>(start_.get() + lastOffsetWords_);
    return command == last ? nullptr : next;
}

int32_t ShapeBuilder::readI32(const uint8_t* command, int offset)
{
    return get<int32_t>(command, offset);
}

ShapeBuilder::GradientStyleType ShapeBuilder::gradientStyleTypeOf(const uint8_t* command)
{
    if (readI16(command, 6))
        return LinearGradient;
    return (readI32(command, 24) & (FocalMask | Reflect | Repeat)) ? FocalGradient : RadialGradient;
}

int16_t ShapeBuilder::readI16(const uint8_t* command, int offset)
{
    return get<int16_t>(command, offset);
}

const MATRIX* ShapeBuilder::matrixOf(const uint8_t* command)
{
    return get<const MATRIX*>(command, 8);
}

const GradientRecord* ShapeBuilder::gradientOf(const uint8_t* command)
{
    return get<const GradientRecord*>(command, 16);
}

BitmapFillSource* ShapeBuilder::bitmapOf(const uint8_t* command)
{
    return get<BitmapFillSource*>(command, 16);
}

const ShaderSource* ShapeBuilder::shaderOf(const uint8_t* command)
{
    const auto* shared = get<const std::shared_ptr<const ShaderSource>*>(command, 16);
    return shared ? shared->get() : nullptr;
}

ShapeBuilder::PathCommand ShapeBuilder::pathOf(const uint8_t* command)
{
    return {{get<int32_t>(command, 4), get<int32_t>(command, 8)}, {get<int32_t>(command, 12), get<int32_t>(command, 16)},
        get<int32_t>(command, 20), get<int32_t>(command, 24) != 0};
}

ShapeBuilder::TrianglesCommand ShapeBuilder::trianglesOf(const uint8_t* command)
{
    return {{get<int32_t>(command, 4), get<int32_t>(command, 8)}, {get<int32_t>(command, 12), get<int32_t>(command, 16)},
        {get<int32_t>(command, 20), get<int32_t>(command, 24)}, get<int32_t>(command, 28)};
}

uint8_t* ShapeBuilder::append(Kind kind)
{
    const uint32_t size = commandSizes[kind];
    const uint32_t at = count ? usedWords_ : 0;
    if (at + size > capacityWords_) {
        uint64_t capacity = capacityWords_ ? uint64_t(capacityWords_) * 3 / 2 : firstCapacityWords;
        while (capacity < at + size)
            capacity = capacity * 3 / 2;
        if (capacity * 4 > UINT32_MAX)
            throw std::bad_alloc();
        auto grownStorage = std::make_unique<uint32_t[]>(size_t(capacity));
        if (at)
            std::memcpy(grownStorage.get(), start_.get(), size_t(at) * 4);
        start_ = std::move(grownStorage);
        capacityWords_ = uint32_t(capacity);
    }
    auto* command = reinterpret_cast<uint8_t*>(start_.get() + at);
    std::memset(command, 0, size_t(size) * 4);
    command[0] = kind;
    command[1] = uint8_t(size);
    lastOffsetWords_ = at;
    usedWords_ = at + size;
    return command;
}

int32_t ShapeBuilder::strokeExtent() const
{
    const int32_t half = (lineWidth + 1) / 2;
    if (miterLimit <= 0)
        return half;
    return std::max(half, int32_t((int64_t(miterLimit) + 256) * lineWidth / 512));
}

void ShapeBuilder::joinSegmentBounds(bool legacy, const SRECT& geometry, const SRECT& hull)
{
    if (legacy) {
        strokeBounds = rectUnion(strokeBounds, grown(hull, lineWidth));
        return;
    }
    edgeBounds = rectUnion(edgeBounds, geometry);
    strokeBounds = rectUnion(strokeBounds, grown(geometry, strokeExtent()));
}

void ShapeBuilder::dropGpuCache()
{
    gpuGeometry.reset();
}

namespace {

int32_t versionOf(const SObject* obj)
{
    return obj ? obj->swfVersion() : SObject::versionOutsideTimeline;
}

void notifyObject(SObject* obj)
{
    if (obj)
        obj->modified(SObject::Changed);
}

} // namespace

void ShapeBuilder::finish(SObject* obj)
{
    ++count;
    if (notifyChanges)
        notifyObject(obj);
    if (versionOf(obj) < 8)
        edgeBounds = strokeBounds;
    if (maxMiterLimit > 0)
        boundsDirty = true;
}

void ShapeBuilder::beginFill(SObject* obj, uint32_t colour, bool noFill, double alphaPercent)
{
    uint8_t* command = append(SolidFill);
    command[4] = noFill;
    put<int16_t>(command, 6, alphaToStored(alphaPercent));
    put<uint32_t>(command, 8, colour & 0xffffff);
    finish(obj);
}

bool ShapeBuilder::beginGradientFill(SObject* obj, bool linear, int stops, const int32_t* ratios, const double* alphas,
    const uint32_t* colours, const MATRIX& matrix, int32_t bits, bool lineFill)
{
    if (stops > maxGradientStops || stops < 0)
        return false;
    for (int i = 0; i < stops; ++i) {
        if (ratios[i] > 255)
            return false;
    }
    auto gradient = std::make_unique<GradientRecord>();
    gradient->count = stops;
    for (int i = 0; i < stops; ++i) {
        const double alpha = std::clamp(alphas[i], 0.0, 100.0);
        gradient->ratios[i] = uint8_t(std::max(0, ratios[i]));
        gradient->colors[i] = (colours[i] & 0xffffff) << 8 | uint32_t(alpha * 255 / 100);
    }
    gradient->spread = (bits & Reflect) ? GradientRecord::Reflect : (bits & Repeat) ? GradientRecord::Repeat : GradientRecord::Pad;
    gradient->interpolation = (bits & LinearRgb) ? 1 : 0;
    const int32_t focal = bits & FocalMask;
    gradient->focalPoint = int16_t(((focal & 0x100) ? focal - 0x200 : focal) * 256 / 255);
    uint8_t* command = append(GradientFill);
    command[5] = lineFill;
    put<int16_t>(command, 6, linear ? 1 : 0);
    put<MATRIX*>(command, 8, new MATRIX(matrix));
    put<GradientRecord*>(command, 16, gradient.release());
    put<int32_t>(command, 24, bits);
    finish(obj);
    return true;
}

void ShapeBuilder::beginBitmapFill(SObject* obj, std::unique_ptr<BitmapFillSource> bitmap, const MATRIX& matrix, bool noRepeat,
    bool smooth, bool lineFill)
{
    uint8_t* command = append(BitmapFill);
    command[4] = 1;
    command[5] = lineFill;
    command[6] = noRepeat;
    command[7] = smooth;
    put<MATRIX*>(command, 8, new MATRIX(matrix));
    put<BitmapFillSource*>(command, 16, bitmap.release());
    finish(obj);
}

void ShapeBuilder::beginShaderFill(SObject* obj, std::shared_ptr<const ShaderSource> shader, const MATRIX& matrix, bool lineFill)
{
    uint8_t* command = append(ShaderFill);
    command[4] = 1;
    command[5] = lineFill;
    put<MATRIX*>(command, 8, new MATRIX(matrix));
    put<std::shared_ptr<const ShaderSource>*>(command, 16, new std::shared_ptr<const ShaderSource>(std::move(shader)));
    // The interpreter instances belong to the shader's source, so the command keeps none of its own.
    put<void*>(command, 24, nullptr);
    finish(obj);
}

GraphicsPathData& ShapeBuilder::ensurePathData(SObject* obj)
{
    if (!pathData_) {
        DisplayList* list = obj ? obj->displayList() : nullptr;
        DisplayTree* player = list ? list->player() : nullptr;
        pathData_ = std::make_unique<GraphicsPathData>(player ? player->services().memoryAccounting() : nullptr);
    }
    return *pathData_;
}

void ShapeBuilder::appendSeparator(SObject* obj)
{
    uint8_t* command = append(MoveTo);
    command[2] = 1;
    finish(obj);
}

void ShapeBuilder::drawPath(SObject* obj, const int32_t* commands, int32_t commandCount, const double* coordinates,
    int32_t coordinateCount, int32_t winding)
{
    if (commandCount < 1 || coordinateCount < 2)
        return;
    GraphicsPathData& data = ensurePathData(obj);
    PathCommand path;
    path.winding = winding;
    uint32_t* codes = data.appendCommands(uint32_t(commandCount) + 1, path.commands);
    for (int32_t i = 0; i < commandCount; ++i)
        codes[i] = uint32_t(commands[i]);
    // The closing move ends the last figure of this call, so the next one never joins it.
    codes[commandCount] = GraphicsPathData::MoveTo;
    float* points = data.appendCoordinates(uint32_t(coordinateCount) + 2, path.coordinates);
    for (int32_t i = 0; i < coordinateCount; ++i)
        points[i] = float(coordinates[i] * 20);
    points[coordinateCount] = points[coordinateCount + 1] = 0;

    const uint8_t* last = count ? reinterpret_cast<const uint8_t*>(start_.get() + lastOffsetWords_) : nullptr;
    path.continues = last && kindOf(last) == Path && pathOf(last).winding == winding;
    if (!path.continues)
        appendSeparator(obj);
    uint8_t* command = append(Path);
    put<int32_t>(command, 4, path.commands.first);
    put<int32_t>(command, 8, path.commands.end);
    put<int32_t>(command, 12, path.coordinates.first);
    put<int32_t>(command, 16, path.coordinates.end);
    put<int32_t>(command, 20, winding);
    put<int32_t>(command, 24, path.continues ? 1 : 0);
    SRECT geometry, stroked;
    SPOINT pen {penX, penY};
    data.pathBounds(versionOf(obj), path.commands, path.coordinates, lineWidth, miterLimit, geometry, stroked, pen);
    edgeBounds = rectUnion(edgeBounds, geometry);
    strokeBounds = rectUnion(strokeBounds, stroked);
    penX = pen.x;
    penY = pen.y;
    finish(obj);
    dropGpuCache();
}

void ShapeBuilder::drawTriangles(SObject* obj, const double* vertices, int32_t vertexCount, const int32_t* indices,
    int32_t indexCount, const double* uvt, int32_t uvtCount, int32_t culling)
{
    GraphicsPathData& data = ensurePathData(obj);
    TrianglesCommand triangles;
    triangles.culling = culling;
    float* points = data.appendCoordinates(uint32_t(vertexCount), triangles.vertices);
    for (int32_t i = 0; i < vertexCount; ++i)
        points[i] = float(vertices[i] * 20);
    if (indices && indexCount > 0) {
        uint32_t* order = data.appendCommands(uint32_t(indexCount), triangles.indices);
        for (int32_t i = 0; i < indexCount; ++i)
            order[i] = uint32_t(indices[i]);
    } else {
        triangles.indices = {int32_t(data.commandCount()), int32_t(data.commandCount())};
    }
    if (uvt && uvtCount > 0) {
        float* texture = data.appendTextureCoordinates(uint32_t(uvtCount), triangles.uvt);
        for (int32_t i = 0; i < uvtCount; ++i)
            texture[i] = float(uvt[i]);
    } else {
        triangles.uvt = {int32_t(data.textureCount()), int32_t(data.textureCount())};
    }
    appendSeparator(obj);
    uint8_t* command = append(Triangles);
    const int32_t fields[7] = {triangles.vertices.first, triangles.vertices.end, triangles.indices.first, triangles.indices.end,
        triangles.uvt.first, triangles.uvt.end, culling};
    for (int i = 0; i < 7; ++i)
        put<int32_t>(command, 4 + 4 * i, fields[i]);
    data.triangleBounds(triangles.vertices, lineWidth, miterLimit, edgeBounds, strokeBounds);
    finish(obj);
    dropGpuCache();
}

void ShapeBuilder::lineStyle(SObject* obj, double widthPixels, uint32_t colour, bool noStroke, uint16_t flags, int32_t miter, double alphaPercent)
{
    int32_t width = 0;
    if (widthPixels >= 256)
        width = 5100;
    else if (widthPixels > 0)
        width = int32_t(widthPixels * 20);
    const int32_t limit = (flags & JointMask) == JointMiter ? std::clamp(miter, 256, 0xffff) : 0;
    maxMiterLimit = std::max(maxMiterLimit, limit);
    uint8_t* command = append(LineStyle);
    command[2] = noStroke;
    put<uint16_t>(command, 4, uint16_t(limit));
    put<uint16_t>(command, 6, flags);
    put<int16_t>(command, 8, int16_t(width));
    put<int16_t>(command, 10, alphaToStored(alphaPercent));
    put<uint32_t>(command, 12, colour);
    lineWidth = width;
    miterLimit = limit;
    const uint16_t scaleMode = flags & ScaleModeMask;
    if (scaleMode == 0) {
        hasScalingStroke = true;
    } else {
        hasRestrictedScaleStroke = true;
        if (scaleMode != ScaleNone)
            hasScalingStroke = true;
    }
    finish(obj);
}

void ShapeBuilder::moveTo(SObject* obj, int32_t x, int32_t y)
{
    uint8_t* command = append(MoveTo);
    put<int32_t>(command, 4, x);
    put<int32_t>(command, 8, y);
    penX = x;
    penY = y;
    finish(obj);
}

void ShapeBuilder::lineTo(SObject* obj, int32_t x, int32_t y)
{
    const bool legacy = versionOf(obj) < 8;
    uint8_t* command = append(LineTo);
    command[3] = 1;
    put<int32_t>(command, 4, x);
    put<int32_t>(command, 8, y);
    CurveSegment segment;
    segment.setLine({penX, penY}, {x, y});
    joinSegmentBounds(legacy, segment.tightBounds(), segment.hullBounds());
    penX = x;
    penY = y;
    finish(obj);
    dropGpuCache();
}

void ShapeBuilder::curveTo(SObject* obj, int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    const bool legacy = versionOf(obj) < 8;
    uint8_t* command = append(CurveTo);
    put<int32_t>(command, 4, cx);
    put<int32_t>(command, 8, cy);
    put<int32_t>(command, 12, ax);
    put<int32_t>(command, 16, ay);
    CurveSegment segment;
    segment.setCurve({penX, penY}, {cx, cy}, {ax, ay});
    joinSegmentBounds(legacy, segment.tightBounds(), segment.hullBounds());
    penX = ax;
    penY = ay;
    finish(obj);
    dropGpuCache();
}

void ShapeBuilder::cubicCurveTo(SObject* obj, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay)
{
    uint8_t* command = append(CubicCurveTo);
    const int32_t fields[6] = {c1x, c1y, c2x, c2y, ax, ay};
    for (int i = 0; i < 6; ++i)
        put<int32_t>(command, 4 + 4 * i, fields[i]);
    const double xs[4] = {double(penX), double(c1x), double(c2x), double(ax)};
    const double ys[4] = {double(penY), double(c1y), double(c2y), double(ay)};
    const SRECT geometry = GraphicsPathData::cubicBounds(xs, ys);
    edgeBounds = rectUnion(edgeBounds, geometry);
    strokeBounds = rectUnion(strokeBounds, grown(geometry, strokeExtent()));
    penX = ax;
    penY = ay;
    finish(obj);
}

void ShapeBuilder::endFill(SObject* obj)
{
    append(EndFill);
    finish(obj);
}

void ShapeBuilder::freeOwned(uint8_t* command)
{
    if (command[0] != GradientFill && command[0] != BitmapFill && command[0] != ShaderFill)
        return;
    delete get<MATRIX*>(command, 8);
    if (command[0] == GradientFill)
        delete get<GradientRecord*>(command, 16);
    else if (command[0] == BitmapFill)
        delete get<BitmapFillSource*>(command, 16);
    else
        delete get<std::shared_ptr<const ShaderSource>*>(command, 16);
    put<MATRIX*>(command, 8, nullptr);
    put<void*>(command, 16, nullptr);
}

void ShapeBuilder::clear(SObject* obj)
{
    for (const uint8_t* command = firstCommand(); command; command = nextCommand(command))
        freeOwned(const_cast<uint8_t*>(command));
    count = 0;
    usedWords_ = 0;
    lastOffsetWords_ = 0;
    strokeBounds.setEmpty();
    edgeBounds.setEmpty();
    boundsDirty = false;
    notifyObject(obj);
    hasRestrictedScaleStroke = false;
    hasScalingStroke = false;
    maxMiterLimit = 0;
    lineWidth = 0;
    miterLimit = 0;
    penX = penY = 0;
    if (pathData_)
        pathData_->clear();
    dropGpuCache();
}

std::unique_ptr<ShapeBuilder> ShapeBuilder::copy(SObject* obj) const
{
    auto out = std::make_unique<ShapeBuilder>();
    if (count) {
        out->start_ = std::make_unique<uint32_t[]>(capacityWords_);
        std::memcpy(out->start_.get(), start_.get(), size_t(usedWords_) * 4);
        out->capacityWords_ = capacityWords_;
        out->usedWords_ = usedWords_;
        out->lastOffsetWords_ = lastOffsetWords_;
        out->count = count;
        for (const uint8_t* command = out->firstCommand(); command; command = out->nextCommand(command)) {
            auto* writable = const_cast<uint8_t*>(command);
            if (command[0] == Path)
                put<int32_t>(writable, 24, 0);
            if (command[0] != GradientFill && command[0] != BitmapFill && command[0] != ShaderFill)
                continue;
            put<MATRIX*>(writable, 8, new MATRIX(*matrixOf(command)));
            if (command[0] == GradientFill)
                put<GradientRecord*>(writable, 16, new GradientRecord(*gradientOf(command)));
            else if (command[0] == BitmapFill)
                put<BitmapFillSource*>(writable, 16, bitmapOf(command)->copyFor(obj).release());
            else
                put<std::shared_ptr<const ShaderSource>*>(writable, 16,
                    new std::shared_ptr<const ShaderSource>(*get<const std::shared_ptr<const ShaderSource>*>(command, 16)));
        }
    }
    if (pathData_)
        out->pathData_ = pathData_->copy();
    out->strokeBounds = strokeBounds;
    out->edgeBounds = edgeBounds;
    out->penX = penX;
    out->penY = penY;
    out->lineWidth = lineWidth;
    out->miterLimit = miterLimit;
    out->maxMiterLimit = maxMiterLimit;
    out->boundsDirty = boundsDirty;
    out->hasRestrictedScaleStroke = hasRestrictedScaleStroke;
    out->hasScalingStroke = hasScalingStroke;
    notifyObject(obj);
    return out;
}

SRECT ShapeBuilder::bounds(SObject* obj, bool includeStrokes)
{
    if (boundsDirty)
        computeExactBounds(obj);
    return includeStrokes || versionOf(obj) < 8 ? strokeBounds : edgeBounds;
}

void ShapeBuilder::computeExactBounds(SObject* obj)
{
    DisplayList* list = obj ? obj->displayList() : nullptr;
    // Strokes are outlined by the rasterizer's stroker: without one the estimate stands.
    if (!boundsDirty || !list || !list->rasterizer)
        return;
    boundsDirty = false;
    REdge* const ownEdges = obj->edges;
    RColor* const ownColors = obj->colors;
    obj->edges = nullptr;
    obj->colors = nullptr;
    drawSoftware(*obj, RenderTransform(), 1, 0);
    SRECT exact;
    for (const REdge* e = obj->edges; e; e = e->next) {
        CurveSegment segment;
        segment.setCurve({e->x0, e->y0}, {e->cx, e->cy}, {e->x1, e->y1});
        exact = rectUnion(exact, segment.tightBounds());
    }
    REdge::deleteList(obj->edges);
    RColor::deleteList(obj->colors);
    obj->edges = ownEdges;
    obj->colors = ownColors;
    if (!exact.isEmpty())
        strokeBounds = exact;
}

} // namespace display
