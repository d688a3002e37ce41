#pragma once

#include "display/CurveSegment.h"
#include "display/render/Stroker.h"

#include <cstdint>

namespace display {
struct RColor;
class EdgeBuilder;
}

namespace render {

using display::RColor;

// Turns stroked centre lines into outline edges: width, joins, caps, closing, pixel hinting and the
// thin-line mode. Use begin, addSegment for each segment in order, then end; repeat per path. The
// outline goes to the builder as edges of the stroke's fill, whatever fills the builder holds.
class Stroker : public display::Stroker {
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

    Stroker(display::EdgeBuilder& builder, int32_t rasterScale, uint16_t styleFlags, uint16_t miterLimit);

    void begin(int32_t width, RColor* fill) override;
    void addSegment(const display::CurveSegment& segment) override;
    void end() override;

    int32_t width() const { return width_; }
    bool thick() const { return thick_; }

 private:
    using Curve = display::CurveSegment;
    using Point = display::SPOINT;

    // Whether a surface of the display list draws this stroke's centre line itself.
    bool nativeLine(const RColor* fill) const;
    bool hinting() const { return (styleFlags_ & pixelHinting) != 0; }
    uint16_t joinStyle() const { return (styleFlags_ >> joinShift) & 3; }
    void snap(Curve& segment) const;
    void addThickSegment(const Curve& segment);
    void addThinLine(const Curve& curve, bool isCurve);
    void addThinCurve(const Curve& curve, int32_t depth);
    void roundArc(Point from, Point to, Point centre);
    void squareCap(Point p, Point q);
    void miterJoin(const Curve& previous, const Curve& current, Point centre, bool leftSide);
    void edge(Point from, Point to);
    void curve(const Curve& c);
    void addToBuilder(const Curve& c);
    Curve offsetCurve(const Curve& segment, Point startOffset, Point endOffset) const;

    display::EdgeBuilder& builder_;
    RColor* fill_ = nullptr;
    // Nesting of the thick-curve subdivision.
    int32_t depth_ = 0;
    int32_t rasterScale_;
    int32_t width_ = 0;
    bool thick_ = false;
    bool native_ = false;
    bool hasPrevious_ = false;
    Point firstLeft_, firstPoint_, firstRight_;
    Point lastLeft_, lastPoint_, lastRight_;
    uint16_t styleFlags_;
    uint16_t miterLimit_;
    Curve firstLeftCurve_, firstRightCurve_, previousLeftCurve_, previousRightCurve_;
};

} // namespace render
