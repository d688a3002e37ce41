#include "display/render/ShapeParser.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SCharacter.h"
#include "display/Scale9Grid.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/render/BitmapDraw.h"
#include "display/render/RColor.h"
#include "display/render/Rasterizer.h"

#include <algorithm>
#include <cstdlib>

namespace display {

namespace {

constexpr uint8_t typeSolid = 0x00;
constexpr uint8_t typeRadial = 0x12;
constexpr uint8_t typeFocal = 0x13;
constexpr uint8_t typeGradientBit = 0x10;
constexpr uint8_t typeBitmapBit = 0x40;
constexpr uint8_t typeNonSmoothedBit = 0x02;

// A stop colour as the reader packs it (ARGB) into the gradient record's RGBA.
uint32_t argbToRgba(uint32_t argb)
{
    return argb << 8 | argb >> 24;
}

} // namespace

ShapeParser::ShapeParser(DisplayList* displayList, ScriptPlayer* movie, const uint8_t* data, int32_t start, int32_t end, const MATRIX& matrix)
    : displayList(displayList), movie(movie), matrix(matrix)
{
    fills_ = inlineFillSlots_.data();
    lines_ = inlineLineSlots_.data();
    fills_[0] = nullptr;
    reader.init(data, start, end);
    reader.setEnd(end);
    if (start < 0 || start > end)
        reader.setError();
    currentPoint = this->matrix.transformPoint({0, 0});
}

ShapeParser::~ShapeParser()
{
    RColor::deleteList(colors_);
}

RColor* ShapeParser::takeColors()
{
    RColor* head = colors_;
    colors_ = nullptr;
    return head;
}

int32_t ShapeParser::pixelScale() const
{
    return displayList ? displayList->pixelScale() : 4;
}

int32_t ShapeParser::version() const
{
    return movie ? movie->version() : SObject::versionOutsideTimeline;
}

RColor* ShapeParser::newColour(int32_t number)
{
    auto* colour = new RColor;
    colour->layerKey = number & 0xffff;
    colour->next = colors_;
    colors_ = colour;
    return colour;
}

bool ShapeParser::reserveFills(int32_t count)
{
    if (count > inlineFills) {
        allocatedFills_.assign(size_t(count) + 1, nullptr);
        fills_ = allocatedFills_.data();
    } else {
        fills_ = inlineFillSlots_.data();
    }
    fills_[0] = nullptr;
    fillCount_ = count;
    return true;
}

bool ShapeParser::reserveLines(int32_t count)
{
    if (count > inlineLines) {
        allocatedLines_.assign(size_t(count) + 1, LineStyle());
        lines_ = allocatedLines_.data();
    } else {
        lines_ = inlineLineSlots_.data();
    }
    lines_[0] = LineStyle();
    lineCount_ = count;
    return true;
}

int32_t ShapeParser::readFillCount()
{
    int32_t count = reader.readU8();
    if (count == 0xFF)
        count = std::max<int32_t>(reader.readU16(), 255);
    return count;
}

int32_t ShapeParser::readLineCount()
{
    int32_t count = reader.readU8();
    if (count == 0xFF)
        count = std::max<int32_t>(reader.readU16(), 128);
    return count;
}

uint16_t ShapeParser::readLineFlags()
{
    if (lineStyleForm == LineStyleFlagsByte) {
        const uint16_t byte = reader.readU8();
        return uint16_t(byte | ((byte << 2) & 0x300));
    }
    return reader.readU16();
}

// divisor: 20 for shapes, 16 for morph shapes (widths of both no-scale flags).
int32_t ShapeParser::scaleWidth(int32_t width, uint16_t flags, int32_t divisor) const
{
    const bool noH = flags & NoHScale, noV = flags & NoVScale;
    if (noH && noV) {
        const int32_t product = width * pixelScale();
        return product < divisor ? 1 : product / divisor;
    }
    if (noH || noV) {
        const SPOINT v = matrix.deltaTransformPoint({width, width});
        return std::max(1, std::abs(noH ? v.y : v.x));
    }
    return matrix.scaleLineWidth(width);
}

void ShapeParser::setSolid(RColor& colour, uint32_t argb)
{
    colour.setSolidColour(&colorTransform, int32_t((argb >> 16) & 0xff), int32_t((argb >> 8) & 0xff), int32_t(argb & 0xff), int32_t(argb >> 24));
}

bool ShapeParser::readStyles()
{
    reader.syncBits();
    const int32_t fills = readFillCount();
    if (!reserveFills(fills))
        return false;
    for (int32_t i = 1; i <= fills; ++i) {
        RColor* colour = newColour(styleBase + i);
        fills_[i] = colour;
        if (!readFillStyle(*colour) || reader.error())
            return false;
        prepareFill(*colour, buildCaches, nullptr, 0);
    }

    const int32_t lines = readLineCount();
    if (!reserveLines(lines))
        return false;
    for (int32_t j = 1; j <= lines; ++j) {
        LineStyle& style = lines_[j];
        style = LineStyle();
        style.colour = newColour(styleBase + fills + j);
        const int32_t width = reader.readU16();
        style.recordWidth = uint16_t(width);
        if (lineStyleForm == LineStyle1) {
            style.width = uint16_t(matrix.scaleLineWidth(width));
            setSolid(*style.colour, readColor());
        } else {
            style.flags = readLineFlags();
            if ((style.flags & JoinMask) == JoinMiter)
                style.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
            style.width = uint16_t(scaleWidth(width, style.flags, 20));
            if (!readLineFill(*style.colour, style.flags))
                return false;
        }
        if (reader.error())
            return false;
        prepareFill(*style.colour, buildCaches, nullptr, 0);
    }

    return readStyleBits();
}

bool ShapeParser::readGlyphStyles(RColor* colour)
{
    glyphMode = true;
    reader.syncBits();
    reserveFills(1);
    fills_[1] = colour;
    reserveLines(0);
    return readStyleBits();
}

bool ShapeParser::readStyleBits()
{
    reader.resetBits();
    fillBits = int32_t(reader.getBits(4));
    lineBits = int32_t(reader.getBits(4));
    return !reader.error();
}

bool ShapeParser::readLineFill(RColor& colour, uint16_t flags)
{
    if (flags & HasFill)
        return readFillStyle(colour);
    setSolid(colour, reader.readColor(true));
    return true;
}

bool ShapeParser::readFillStyle(RColor& colour)
{
    const uint8_t type = reader.readU8();
    colour.fillType = type;
    if (type == typeSolid) {
        setSolid(colour, readColor());
    } else if (type & typeGradientBit) {
        if (!readGradient(colour, type, false))
            return false;
    } else if (type & typeBitmapBit) {
        readBitmapFill(colour, type, false);
    } else {
        reader.setError();
        return false;
    }
    if (reader.pastBuffer())
        reader.setError();
    return !reader.error();
}

bool ShapeParser::readGradient(RColor& colour, uint8_t type, bool morph)
{
    colour.kind = RColor::kindGradient;
    if (morph) {
        const MATRIX start = reader.readMatrix();
        const MATRIX end = reader.readMatrix();
        colour.paintMatrix = interpolateMatrix(start, end);
    } else {
        colour.paintMatrix = reader.readMatrix();
    }
    GradientRecord& gradient = colour.gradient;
    const uint8_t header = reader.readU8();
    gradient.count = header & 0x0f;
    gradient.spread = uint8_t(header >> 6);
    gradient.interpolation = uint8_t((header >> 4) & 3);
    bool transparent = false;
    for (int32_t i = 0; i < gradient.count; ++i) {
        uint32_t argb;
        if (morph) {
            const int32_t startRatio = reader.readU8();
            const uint32_t startColor = readMorphColor();
            const int32_t endRatio = reader.readU8();
            const uint32_t endColor = readMorphColor();
            gradient.ratios[i] = uint8_t(interpolate(startRatio, endRatio));
            argb = interpolateColor(startColor, endColor);
        } else {
            gradient.ratios[i] = reader.readU8();
            argb = readColor();
        }
        if ((argb >> 24) < 255)
            transparent = true;
        gradient.colors[i] = argbToRgba(argb);
    }
    if (!colorTransform.isIdentity()) {
        applyColorTransformToGradient(colorTransform, gradient);
        if (colorTransform.multiplier[ColorTransform::Alpha] < 256 || colorTransform.offset[ColorTransform::Alpha] < 0)
            transparent = true;
    }
    colour.blend = transparent ? RColor::blendTranslucent : RColor::blendOpaque;
    gradient.focalPoint = 0;
    if (type == typeFocal) {
        if (morph) {
            const int16_t startFocal = int16_t(reader.readU16());
            const int16_t endFocal = int16_t(reader.readU16());
            gradient.focalPoint = int16_t(interpolate(startFocal, endFocal));
        } else {
            gradient.focalPoint = int16_t(reader.readU16());
        }
    } else if (type == typeRadial && gradient.spread != GradientRecord::Pad) {
        // Only the focal sampler repeats and reflects radial ramps.
        colour.fillType = typeFocal;
    }
    return !reader.error();
}

void ShapeParser::readBitmapFill(RColor& colour, uint8_t type, bool morph)
{
    const uint16_t id = reader.readU16();
    MATRIX paint = reader.readMatrix();
    if (morph) {
        const MATRIX end = reader.readMatrix();
        if (version() >= 8)
            paint = interpolateMatrix(paint, end);
    }
    colour.setColorARGB(RColor::fallbackColor);
    SCharacter* character = movie ? movie->findCharacter(id) : nullptr;
    if (!character || (character->kind != SCharacter::Bitmap && character->kind != SCharacter::BitmapShape))
        return;
    colour.kind = RColor::kindBitmap;
    colour.bitmap = character;
    colour.fillType = forceSmoothing ? uint8_t(type & ~typeNonSmoothedBit) : type;
    colour.paintMatrix = paint;
    colour.colorTransform = colorTransform;
    if (displayList && displayList->player()->aborting)
        reader.setError();
}

void ShapeParser::prepareFill(RColor& colour, bool build, const MATRIX* extra, int flags)
{
    (void)flags;
    if (!rasterizer)
        return;
    if (colour.kind == RColor::kindBitmap || colour.kind == RColor::kindGradient) {
        MATRIX paint = colour.paintMatrix;
        if (extra) {
            MATRIX extraCopy = *extra;
            paint = MATRIX::concat(paint, extraCopy);
        }
        setPaintInverse(colour, paint, matrix, displayList ? displayList->pixelScale() : 1, version());
    }
    if (colour.kind == RColor::kindBitmap) {
        const ColorTransform& ct = colour.colorTransform;
        if (!ct.isIdentity() && (ct.multiplier[ColorTransform::Alpha] <= 255 || ct.offset[ColorTransform::Alpha] < 0))
            colour.blend = RColor::blendTranslucent;
    }
    if (build && !grid)
        rasterizer->buildCache(colour);
}

void ShapeParser::finishGridFills()
{
    if (!grid || !rasterizer)
        return;
    auto extent = [](const SRECT& r) { return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin; };
    for (RColor* colour = colors_; colour; colour = colour->next) {
        const bool paint = colour->kind == RColor::kindBitmap || colour->kind == RColor::kindGradient;
        if (paint && extent(colour->bounds[0]) && extent(colour->bounds[1])) {
            const MATRIX adjust = MATRIX::mapRectToRect(colour->bounds[0], colour->bounds[1], matrix.isFloat());
            prepareFill(*colour, false, &adjust, 0);
        }
        if (buildCaches)
            rasterizer->buildCache(*colour);
    }
}

void setPaintInverse(RColor& colour, const MATRIX& paint, const MATRIX& objectToDevice, int32_t s, int32_t version)
{
    // Bitmaps sample as bitmap objects do, so that a placement between whole pixels keeps its
    // fraction instead of moving to the nearest whole bitmap pixel.
    if (colour.kind == RColor::kindBitmap) {
        colour.inverseMatrix = bitmapSamplingMatrix(objectToDevice, paint, s, version >= 8);
        colour.flags |= RColor::flagDeviceSampling;
        return;
    }
    MATRIX first = paint, base = objectToDevice;
    const bool farTranslation = std::abs(paint.tx) > 32767 || std::abs(paint.ty) > 32767;
    MATRIX toDevice = farTranslation ? MATRIX::concatFloat(first, base, false) : MATRIX::concat(first, base);
    if (!toDevice.invert(colour.inverseMatrix, toDevice.isFloat()))
        colour.inverseMatrix = MATRIX();
}

int32_t ShapeParser::interpolate(int32_t start, int32_t end) const
{
    return int32_t(start - ((int64_t(ratio) * (int64_t(start) - end) + 0x7FFF) >> 16));
}

MATRIX ShapeParser::interpolateMatrix(const MATRIX& start, const MATRIX& end) const
{
    MATRIX out = start;
    out.a = interpolate(start.a, end.a);
    out.b = interpolate(start.b, end.b);
    out.c = interpolate(start.c, end.c);
    out.d = interpolate(start.d, end.d);
    out.tx = interpolate(start.tx, end.tx);
    out.ty = interpolate(start.ty, end.ty);
    return out;
}

uint32_t ShapeParser::interpolateColor(uint32_t start, uint32_t end) const
{
    uint32_t argb = 0;
    for (int shift = 0; shift < 32; shift += 8)
        argb |= uint32_t(interpolate(int32_t((start >> shift) & 0xff), int32_t((end >> shift) & 0xff))) << shift;
    return argb;
}

uint32_t ShapeParser::readMorphColor()
{
    return reader.readColor(true);
}

bool ShapeParser::readMorphFillStyle(RColor& colour)
{
    const uint8_t type = reader.readU8();
    colour.fillType = type;
    if (type & typeGradientBit) {
        if (!readGradient(colour, type, true))
            return false;
    } else if (type & typeBitmapBit) {
        readBitmapFill(colour, type, true);
    } else {
        colour.fillType = typeSolid;
        const uint32_t start = readMorphColor();
        const uint32_t end = readMorphColor();
        setSolid(colour, interpolateColor(start, end));
    }
    if (reader.pastBuffer())
        reader.setError();
    return !reader.error();
}

bool ShapeParser::readMorphStyles(int32_t endEdgesOffset)
{
    reader.syncBits();
    const int32_t fills = readFillCount();
    if (!reserveFills(fills))
        return false;
    for (int32_t i = 1; i <= fills; ++i) {
        if (reader.position() >= endEdgesOffset)
            reader.setError();
        RColor* colour = newColour(styleBase + i);
        fills_[i] = colour;
        if (reader.error() || !readMorphFillStyle(*colour))
            return false;
        prepareFill(*colour, buildCaches, nullptr, 0);
    }

    const int32_t lines = readLineCount();
    if (!reserveLines(lines))
        return false;
    for (int32_t j = 1; j <= lines; ++j) {
        if (reader.position() >= endEdgesOffset)
            reader.setError();
        LineStyle& style = lines_[j];
        style = LineStyle();
        style.colour = newColour(styleBase + fills + j);
        const int32_t startWidth = reader.readU16();
        const int32_t endWidth = reader.readU16();
        const int32_t width = interpolate(startWidth, endWidth);
        style.recordWidth = uint16_t(width);
        if (lineStyleForm == LineStyle1) {
            style.width = uint16_t(matrix.scaleLineWidth(width));
        } else {
            style.flags = readLineFlags();
            if ((style.flags & JoinMask) == JoinMiter)
                style.miterLimit = std::max<uint16_t>(reader.readU16(), 256);
            int32_t scaled = scaleWidth(width, style.flags, 16);
            if ((style.flags & NoHScale) && (style.flags & NoVScale)) {
                const SPOINT probe = matrix.deltaTransformPoint({100, 100});
                if (probe.x == 0 || probe.y == 0)
                    scaled = 0;
            }
            style.width = uint16_t(scaled);
        }
        if (lineStyleForm != LineStyle1 && (style.flags & HasFill)) {
            if (!readMorphFillStyle(*style.colour))
                return false;
        } else {
            const uint32_t start = readMorphColor();
            const uint32_t end = readMorphColor();
            setSolid(*style.colour, interpolateColor(start, end));
        }
        if (reader.error())
            return false;
        prepareFill(*style.colour, buildCaches, nullptr, 0);
    }

    return readStyleBits();
}

SPOINT ShapeParser::mapPoint(SPOINT p) const
{
    return grid ? grid->mapPoint(p) : matrix.transformPoint(p);
}

int ShapeParser::readRecord(Edge& edge)
{
    if (reader.getBits(1)) {
        edge.start = currentPoint;
        edge.localStart = pen;
        edge.straight = reader.getBits(1) != 0;
        const int bits = int(reader.getBits(4)) + 2;
        if (edge.straight) {
            if (reader.getBits(1)) {
                pen.x += reader.getSBits(bits);
                pen.y += reader.getSBits(bits);
            } else if (reader.getBits(1)) {
                pen.y += reader.getSBits(bits);
            } else {
                pen.x += reader.getSBits(bits);
            }
            edge.anchor = mapPoint(pen);
            edge.control = pointMidpoint(edge.start, edge.anchor);
            edge.localAnchor = pen;
            edge.localControl = pointMidpoint(edge.localStart, pen);
        } else {
            pen.x += reader.getSBits(bits);
            pen.y += reader.getSBits(bits);
            edge.control = mapPoint(pen);
            edge.localControl = pen;
            pen.x += reader.getSBits(bits);
            pen.y += reader.getSBits(bits);
            edge.anchor = mapPoint(pen);
            edge.localAnchor = pen;
        }
        currentPoint = edge.anchor;
        return EdgeRecord;
    }

    const int flags = int(reader.getBits(5));
    if (flags == 0)
        return EndRecord;
    if (flags & MoveTo) {
        const int bits = int(reader.getBits(5));
        pen.x = reader.getSBits(bits);
        pen.y = reader.getSBits(bits);
        currentPoint = mapPoint(pen);
    }
    if (flags & FillStyle0)
        fill0 = int32_t(reader.getBits(fillBits));
    if (flags & FillStyle1)
        fill1 = int32_t(reader.getBits(fillBits));
    if (flags & LineStyleChange)
        line = int32_t(reader.getBits(lineBits));
    if ((flags & NewStyles) && glyphMode) {
        reader.setError();
    } else if (flags & NewStyles) {
        styleBase += lineCount_ + fillCount_;
        readStyles();
    }
    auto checkIndex = [this](int32_t& index, int32_t count) {
        if (index >= 0 && index <= count)
            return;
        index = 0;
        if (!lenient)
            reader.setError();
    };
    checkIndex(fill0, fillCount_);
    checkIndex(fill1, fillCount_);
    checkIndex(line, lineCount_);
    return flags;
}

void ShapeParser::useClipFills(RColor* clip)
{
    if (clip) {
        for (int32_t i = 1; i <= fillCount_; ++i)
            fills_[i] = clip;
    }
    for (int32_t j = 1; j <= lineCount_; ++j)
        lines_[j].colour = nullptr;
}

} // namespace display
