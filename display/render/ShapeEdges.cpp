// Shape and morph-shape characters turned into the render cache of the object that shows them.

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/ShapeParser.h"
#include "display/render/StaticTextDraw.h"
#include "display/render/Stroker.h"

#include <memory>

namespace display {

namespace {

// DefineShape4's flag: single fills follow the non-zero winding rule.
constexpr uint8_t nonZeroWindingFlag = 0x4;

// The builders and strokes of one shape walk into an edge list; shapeFlags are the shape
// character's (0 for glyphs).
class ShapeWalk {
public:
    ShapeWalk(REdge*& edges, uint8_t shapeFlags, ShapeParser& parser, bool strokes)
        : shapeFlags_(shapeFlags), parser_(parser), strokes_(strokes && parser.rasterizer),
          builder_(parser.displayList ? parser.displayList->player() : nullptr, parser.displayList, &edges),
          drawn_(builder_.player, builder_.displayList, &noEdges_)
    {
    }

    // Under a grid, the extents of bitmap and gradient fills in shape twips: as drawn into their
    // first bounds, through the grid (mapped back by the inverse matrix) into their second.
    void collectGridExtents()
    {
        MATRIX inverse;
        if (!parser_.grid || !parser_.matrix.invert(inverse, parser_.matrix.isFloat()))
            return;
        builder_.boundsFlags = EdgeBuilder::PaintBoundsSecond;
        builder_.matrix = inverse;
        builder_.transformPoints = true;
        drawn_.boundsFlags = EdgeBuilder::BoundsOnly | EdgeBuilder::PaintBoundsFirst;
        collects_ = true;
    }

    ~ShapeWalk() { endStroke(); }

    void styleChanged(int flags)
    {
        if (flags & (ShapeParser::FillStyle0 | ShapeParser::FillStyle1 | ShapeParser::NewStyles)) {
            RColor* first = parser_.fillAt(parser_.fill0);
            RColor* second = parser_.fillAt(parser_.fill1);
            if (!first) {
                first = second;
                second = nullptr;
            }
            builder_.fill0 = first;
            builder_.fill1 = second;
            const bool nonZero = shapeFlags_ & nonZeroWindingFlag;
            builder_.fillRule = second ? ruleTwoFill : nonZero ? ruleNonZero : ruleEvenOdd;
        }
        if (flags & (ShapeParser::LineStyleChange | ShapeParser::NewStyles)) {
            endStroke();
            const ShapeParser::LineStyle& style = parser_.lineAt(parser_.line);
            if (strokes_ && parser_.line > 0 && style.colour) {
                stroke_ = parser_.rasterizer->newStroker(builder_, style.flags, style.miterLimit);
                if (stroke_)
                    stroke_->begin(style.width, style.colour);
            }
        }
    }

    void add(const CurveSegment& segment, const CurveSegment* local = nullptr)
    {
        if (builder_.fill0 || builder_.fill1) {
            builder_.addCurve(segment);
            if (collects_ && local) {
                drawn_.fill0 = builder_.fill0;
                drawn_.fill1 = builder_.fill1;
                drawn_.addCurve(*local);
            }
        }
        if (stroke_)
            stroke_->addSegment(segment);
    }

    void endStroke()
    {
        if (!stroke_)
            return;
        stroke_->end();
        stroke_.reset();
    }

private:
    uint8_t shapeFlags_;
    ShapeParser& parser_;
    bool strokes_;
    EdgeBuilder builder_;
    EdgeBuilder drawn_;
    REdge* noEdges_ = nullptr;
    bool collects_ = false;
    std::unique_ptr<Stroker> stroke_;
};

CurveSegment segmentOf(const ShapeParser::Edge& edge)
{
    return {edge.start, edge.control, edge.anchor, edge.straight};
}

int32_t lerpRatio(int32_t start, int32_t end, int64_t ratio)
{
    return int32_t(start + ((ratio * (int64_t(end) - start) + 0x8000) >> 16));
}

SPOINT lerpPoint(SPOINT start, SPOINT end, int64_t ratio)
{
    return {lerpRatio(start.x, end.x, ratio), lerpRatio(start.y, end.y, ratio)};
}

// Takes the parser's fills into the object's cache, the fills stay valid as long as the edges.
void adoptColors(SObject& object, ShapeParser& parser)
{
    RColor* head = parser.takeColors();
    if (!head)
        return;
    RColor* tail = head;
    while (tail->next)
        tail = tail->next;
    tail->next = object.colors;
    object.colors = head;
}

RColor* newClipFill()
{
    RColor* list = nullptr;
    return RColor::newClip(list);
}

// A clip layer's fill list starts with its clip fill.
void keepClipFirst(SObject& object, RColor* clip)
{
    if (!clip)
        return;
    clip->next = object.colors;
    object.colors = clip;
}

void checkEnd(ShapeParser& parser)
{
    parser.reader.syncBits();
    if (parser.reader.position() > parser.reader.end())
        parser.reader.setError();
}

uint8_t shapeFlagsOf(const SObject& object)
{
    return object.character ? object.character->shapeFlags : 0;
}

// Every edge and style change up to the end record, then the end check; with gridFills the fills
// are fitted to a scale-9 grid after the walk.
void walkRecords(REdge*& edges, uint8_t shapeFlags, ShapeParser& parser, bool strokes, bool gridFills = false)
{
    {
        ShapeWalk walk(edges, shapeFlags, parser, strokes);
        if (gridFills)
            walk.collectGridExtents();
        ShapeParser::Edge edge;
        while (!parser.error()) {
            const int result = parser.readRecord(edge);
            if (result == ShapeParser::EndRecord || parser.error())
                break;
            if (result == ShapeParser::EdgeRecord) {
                const CurveSegment local {edge.localStart, edge.localControl, edge.localAnchor, edge.straight};
                walk.add(segmentOf(edge), &local);
            } else {
                walk.styleChanged(result);
            }
        }
    }
    checkEnd(parser);
    if (gridFills)
        parser.finishGridFills();
}

} // namespace

void SObject::buildShapeEdges(ShapeParser& parser, bool buildPaint, bool maskMode)
{
    parser.buildCaches = buildPaint;
    if (!parser.readStyles()) {
        adoptColors(*this, parser);
        return;
    }
    RColor* clip = nullptr;
    if (maskMode)
        parser.useClipFills(nullptr);
    else if (clipDepth())
        parser.useClipFills(clip = newClipFill());
    walkRecords(edges, shapeFlagsOf(*this), parser, !maskMode, true);
    adoptColors(*this, parser);
    keepClipFirst(*this, clip);
}

void SObject::buildMorphEdges(ShapeParser& parser)
{
    SwfReader& reader = parser.reader;
    const uint32_t offset = reader.readU32();
    const int64_t endEdges = int64_t(reader.position()) + offset;
    if ((offset & 0x80000000u) || endEdges > reader.end() || reader.error()) {
        reader.setError();
        return;
    }
    ShapeParser endParser(parser.displayList, parser.movie, reader.data(), int32_t(endEdges), reader.end(), parser.matrix);
    // The end shape carries no styles of its own: its style records only move the pen.
    endParser.lenient = true;
    endParser.grid = parser.grid;
    parser.ratio = ratio();
    if (!parser.readMorphStyles(int32_t(endEdges))) {
        adoptColors(*this, parser);
        return;
    }
    RColor* clip = clipDepth() ? newClipFill() : nullptr;
    if (clip)
        parser.useClipFills(clip);
    endParser.reader.resetBits();
    endParser.fillBits = int32_t(endParser.reader.getBits(4));
    endParser.lineBits = int32_t(endParser.reader.getBits(4));
    const int64_t r = ratio();
    {
        ShapeWalk walk(edges, shapeFlagsOf(*this), parser, true);
        ShapeParser::Edge start, end;
        while (!parser.error()) {
            const int result = parser.readRecord(start);
            if (result == ShapeParser::EndRecord || parser.error())
                break;
            if (result != ShapeParser::EdgeRecord) {
                walk.styleChanged(result);
                continue;
            }
            int endResult = endParser.readRecord(end);
            if (endResult != ShapeParser::EdgeRecord && endResult != ShapeParser::EndRecord)
                endResult = endParser.readRecord(end);
            if (endResult != ShapeParser::EdgeRecord || endParser.error())
                break;
            CurveSegment segment {lerpPoint(start.start, end.start, r), lerpPoint(start.control, end.control, r),
                lerpPoint(start.anchor, end.anchor, r), start.straight && end.straight};
            walk.add(segment);
        }
    }
    checkEnd(parser);
    parser.finishGridFills();
    adoptColors(*this, parser);
    keepClipFirst(*this, clip);
}

void buildGlyphEdges(SObject& object, ShapeParser& parser, RColor* colour)
{
    if (!parser.readGlyphStyles(colour))
        return;
    walkRecords(object.edges, shapeFlagsOf(object), parser, false);
}

void buildGlyphEdges(REdge*& edges, ShapeParser& parser, RColor* colour)
{
    if (!parser.readGlyphStyles(colour))
        return;
    walkRecords(edges, 0, parser, false);
}

} // namespace display
