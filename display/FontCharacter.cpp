#include "display/FontCharacter.h"

namespace display {

uint16_t FontCharacter::glyphIndex(uint32_t code) const
{
    uint16_t glyph = 0;
    FontFace* shown = face();
    if (!shown || !shown->glyphForCode(code, glyph) || glyph == 0)
        return noGlyph;
    return glyph;
}

bool GlyphOutlineWalk::loadGlyphOutline(uint16_t glyph, const MATRIX& m)
{
    outline_.clear();
    cursor_ = 0;
    if (!face_)
        return false;
    MATRIX fixed = m;
    fixed.toFixed();
    const int32_t flipped[4] = {fixed.a, -fixed.b, fixed.c, -fixed.d};
    return face_->outline(glyph, flipped, outline_);
}

SPOINT GlyphOutlineWalk::toTwips(SPOINT p, const MATRIX* m) const
{
    auto twips = [](int32_t v) { return int32_t(((int64_t(v >> 8) * 20) + 128) >> 8); };
    const SPOINT t {twips(p.x), twips(p.y)};
    return m ? m->transformPoint(t) : t;
}

int GlyphOutlineWalk::nextOutlineSegment(const MATRIX* m, CurveSegment& segment)
{
    if (cursor_ >= outline_.size())
        return End;
    const OutlineCommand& command = outline_[cursor_++];
    switch (command.kind) {
    case OutlineCommand::Move:
        pen_ = toTwips(command.point, m);
        return Moved;
    case OutlineCommand::Line: {
        const SPOINT to = toTwips(command.point, m);
        const SPOINT middle {int32_t((int64_t(pen_.x) + to.x) / 2), int32_t((int64_t(pen_.y) + to.y) / 2)};
        segment = {pen_, middle, to};
        pen_ = to;
        return Segment;
    }
    case OutlineCommand::Quadratic: {
        const SPOINT to = toTwips(command.point, m);
        segment = {pen_, toTwips(command.control, m), to};
        pen_ = to;
        return Segment;
    }
    default:
        return End;
    }
}

} // namespace display
