#pragma once

#include "display/CurveSegment.h"

#include <cstdint>

namespace render {

class EdgeBuilder;
struct RColor;

// One segment of a stroked centre line in raster units; a straight one keeps its control point at
// the midpoint of its ends.
struct StrokeSegment {
    display::CurveSegment curve;
    bool isLine = true;

    static StrokeSegment line(display::SPOINT from, display::SPOINT to);
};

// Turns stroked centre lines into outline edges: width, joins, caps, closing, pixel hinting and the
// thin-line mode. Use begin, addSegment for each segment in order, then end; repeat per path.
class Stroker {
 public:
    enum StyleBits : uint16_t {
        pixelHinting = 1,
        joinShift = 4,
        startCapShift = 6,
        endCapShift = 8,
        noClose = 1 << 10,
    };
    enum Join : uint16_t { joinRound = 0, joinBevel = 1, joinMiter = 2, joinNone = 3 };
    enum Cap : uint16_t { capRound = 0, capNone = 1, capSquare = 2, capNothing = 3 };

    Stroker(EdgeBuilder& builder, int32_t rasterScale, uint16_t styleFlags, uint16_t miterLimit);

    void begin(int32_t width, RColor* fill);
    void addSegment(const StrokeSegment& segment);
    void end();

    int32_t width() const { return width_; }
    bool thick() const { return thick_; }

 private:
    using Curve = display::CurveSegment;
    using Point = display::SPOINT;

    bool hinting() const { return (styleFlags_ & pixelHinting) != 0; }
    uint16_t joinStyle() const { return (styleFlags_ >> joinShift) & 3; }
    void snap(StrokeSegment& segment) const;
    void addThickSegment(const StrokeSegment& segment);
    void addThinLine(const Curve& curve, bool isCurve);
    void addThinCurve(const Curve& curve, int32_t depth);
    void roundArc(Point from, Point to, Point centre);
    void squareCap(Point p, Point q);
    void miterJoin(const StrokeSegment& previous, const StrokeSegment& current, Point centre, bool leftSide);
    void edge(Point from, Point to);
    void curve(const Curve& c);
    StrokeSegment offsetCurve(const StrokeSegment& segment, Point startOffset, Point endOffset) const;

    EdgeBuilder& builder_;
    int32_t rasterScale_;
    int32_t width_ = 0;
    bool thick_ = false;
    bool hasPrevious_ = false;
    Point firstLeft_, firstPoint_, firstRight_;
    Point lastLeft_, lastPoint_, lastRight_;
    uint16_t styleFlags_;
    uint16_t miterLimit_;
    StrokeSegment firstLeftCurve_, firstRightCurve_, previousLeftCurve_, previousRightCurve_;
};

} // namespace render
