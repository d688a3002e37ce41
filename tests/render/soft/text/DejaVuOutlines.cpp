#include "DejaVuOutlines.h"

#include FT_OUTLINE_H
#include FT_BBOX_H

namespace render {

namespace {

struct Walk {
    GlyphOutlineRecord* record;
};

int moveTo(const FT_Vector* to, void* user)
{
    static_cast<Walk*>(user)->record->elements.push_back({OutlineElement::Move, float(to->x), float(to->y), 0, 0});
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    static_cast<Walk*>(user)->record->elements.push_back({OutlineElement::Line, float(to->x), float(to->y), 0, 0});
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<Walk*>(user)->record->elements.push_back(
        {OutlineElement::Curve, float(to->x), float(to->y), float(control->x), float(control->y)});
    return 0;
}

int cubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*)
{
    return 1;
}

// Closes every contour with a line back to its start, as movie outlines are closed.
void closeContours(GlyphOutlineRecord& record)
{
    std::vector<OutlineElement> closed;
    const OutlineElement* start = nullptr;
    for (const OutlineElement& element : record.elements) {
        if (element.kind == OutlineElement::Move) {
            if (start && (closed.back().x != start->x || closed.back().y != start->y))
                closed.push_back({OutlineElement::Line, start->x, start->y, 0, 0});
            start = &element;
        }
        closed.push_back(element);
    }
    if (start && (closed.back().x != start->x || closed.back().y != start->y))
        closed.push_back({OutlineElement::Line, start->x, start->y, 0, 0});
    record.elements = std::move(closed);
}

} // namespace

DejaVuOutlines::DejaVuOutlines()
{
    if (FT_Init_FreeType(&library_) != 0)
        return;
    if (FT_New_Face(library_, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face_) != 0)
        face_ = nullptr;
}

DejaVuOutlines::~DejaVuOutlines()
{
    if (face_)
        FT_Done_Face(face_);
    if (library_)
        FT_Done_FreeType(library_);
}

const GlyphOutlineRecord* DejaVuOutlines::outline(uint32_t code)
{
    if (!face_ || hidden_.count(code))
        return nullptr;
    auto known = outlines_.find(code);
    if (known != outlines_.end())
        return &known->second;
    const FT_UInt glyph = FT_Get_Char_Index(face_, code);
    if (glyph == 0 || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0 || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    GlyphOutlineRecord record;
    record.unitSize = float(face_->units_per_EM);
    Walk walk{&record};
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk) != 0)
        return nullptr;
    closeContours(record);
    FT_BBox box;
    FT_Outline_Get_BBox(&face_->glyph->outline, &box);
    record.minX = float(box.xMin);
    record.minY = float(box.yMin);
    record.maxX = float(box.xMax);
    record.maxY = float(box.yMax);
    return &outlines_.emplace(code, std::move(record)).first->second;
}

} // namespace render
