#include "tools/moviewriter/ShapeBuilder.h"

#include <algorithm>
#include <cstdlib>

namespace tools {

namespace {

// The widest delta one edge record holds: NumBits is 4 bits plus 2.
constexpr int32_t maxEdgeDelta = (1 << 16) - 1;

} // namespace

int ShapeBuilder::indexBits(size_t count)
{
    int bits = 0;
    while (count >> bits)
        ++bits;
    return bits;
}

ShapeBuilder::Record& ShapeBuilder::styleChange()
{
    // Indices in a record that brings new styles would be written in the old index widths.
    if (records_.empty() || records_.back().kind != Record::StyleChange || records_.back().set >= 0)
        records_.emplace_back();
    return records_.back();
}

void ShapeBuilder::newStyles()
{
    sets_.emplace_back();
    // The record clears the selection: the indices chosen before it name styles of the set it
    // replaces, which a reader holds against the new set's counts.
    Record record;
    record.set = int(sets_.size() - 1);
    record.fill0 = record.fill1 = record.line = 0;
    records_.push_back(record);
}

void ShapeBuilder::useStyles(int fill0, int fill1, int line)
{
    Record* record = &styleChange();
    // A field given twice starts another record.
    if ((fill0 >= 0 && record->fill0 >= 0) || (fill1 >= 0 && record->fill1 >= 0) || (line >= 0 && record->line >= 0)) {
        records_.emplace_back();
        record = &records_.back();
    }
    if (fill0 >= 0)
        record->fill0 = fill0;
    if (fill1 >= 0)
        record->fill1 = fill1;
    if (line >= 0)
        record->line = line;
}

void ShapeBuilder::include(int32_t x, int32_t y)
{
    if (!hasPoints_) {
        box_[0] = box_[1] = x;
        box_[2] = box_[3] = y;
        hasPoints_ = true;
    }
    box_[0] = std::min(box_[0], x);
    box_[1] = std::max(box_[1], x);
    box_[2] = std::min(box_[2], y);
    box_[3] = std::max(box_[3], y);
}

void ShapeBuilder::moveTo(int32_t x, int32_t y)
{
    Record* record = &styleChange();
    if (record->move) {
        records_.emplace_back();
        record = &records_.back();
    }
    record->move = true;
    record->x = x;
    record->y = y;
    penX_ = x;
    penY_ = y;
}

void ShapeBuilder::lineBy(int32_t dx, int32_t dy)
{
    include(penX_, penY_);
    Record record;
    record.kind = Record::Straight;
    record.dx = dx;
    record.dy = dy;
    records_.push_back(record);
    penX_ += dx;
    penY_ += dy;
    include(penX_, penY_);
}

void ShapeBuilder::curveBy(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY)
{
    include(penX_, penY_);
    Record record;
    record.kind = Record::Curved;
    record.dx = controlX;
    record.dy = controlY;
    record.ax = anchorX;
    record.ay = anchorY;
    records_.push_back(record);
    include(penX_ + controlX, penY_ + controlY);
    penX_ += controlX + anchorX;
    penY_ += controlY + anchorY;
    include(penX_, penY_);
}

void ShapeBuilder::setBounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    hasBounds_ = true;
    bounds_[0] = xmin, bounds_[1] = xmax, bounds_[2] = ymin, bounds_[3] = ymax;
}

void ShapeBuilder::setEdgeBounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    hasEdgeBounds_ = true;
    edgeBounds_[0] = xmin, edgeBounds_[1] = xmax, edgeBounds_[2] = ymin, edgeBounds_[3] = ymax;
}

void ShapeBuilder::bounds(int32_t edge[4], int32_t shape[4]) const
{
    int32_t widest = 0;
    for (const StyleSet& set : sets_) {
        for (const LineStyle& line : set.lines)
            widest = std::max<int32_t>(widest, line.width);
    }
    for (int i = 0; i < 4; ++i) {
        edge[i] = hasEdgeBounds_ ? edgeBounds_[i] : box_[i];
        shape[i] = hasBounds_ ? bounds_[i] : box_[i] + (hasPoints_ ? (i % 2 ? widest / 2 : -(widest / 2)) : 0);
    }
}

void ShapeBuilder::writeFillStyle(TagBody& out, const FillStyle& fill) const
{
    out.u8(fill.type);
    if (fill.type == 0x00) {
        out.color(fill.color, hasAlpha());
    } else if (fill.type & 0x10) {
        out.matrix(fill.matrix);
        const Gradient& gradient = fill.gradient;
        out.u8(uint32_t(gradient.spread) << 6 | uint32_t(gradient.interpolation) << 4 | uint32_t(gradient.stops.size()));
        for (const auto& [ratio, color] : gradient.stops)
            out.u8(ratio).color(color, hasAlpha());
        if (fill.type == 0x13)
            out.u16(uint16_t(gradient.focalPoint));
    } else {
        out.u16(fill.bitmapId).matrix(fill.matrix);
    }
}

void ShapeBuilder::writeStyleArrays(TagBody& out, const StyleSet& set) const
{
    auto count = [&](size_t size) {
        if (size >= 255 && version_ >= 2)
            out.u8(0xFF).u16(uint32_t(size));
        else
            out.u8(uint32_t(size));
    };
    count(set.fills.size());
    for (const FillStyle& fill : set.fills)
        writeFillStyle(out, fill);
    count(set.lines.size());
    for (const LineStyle& line : set.lines) {
        out.u16(line.width);
        if (version_ < 4) {
            out.color(line.color, hasAlpha());
            continue;
        }
        const uint16_t flags = uint16_t(line.flags | (line.hasFill ? lineHasFill : 0));
        out.u8(flags).u8(flags >> 8);
        if ((flags & 0x30) == lineJoinMiter)
            out.u16(line.miterLimit);
        if (line.hasFill)
            writeFillStyle(out, line.fill);
        else
            out.color(line.color, true);
    }
    out.bits(uint32_t(indexBits(set.fills.size())), 4).bits(uint32_t(indexBits(set.lines.size())), 4);
}

void ShapeBuilder::writeStraight(TagBody& out, int32_t dx, int32_t dy) const
{
    // A delta wider than one record holds is split into equal records.
    const int32_t widest = std::max(std::abs(dx), std::abs(dy));
    const int32_t pieces = (widest + maxEdgeDelta - 1) / maxEdgeDelta;
    for (int32_t i = 0; i < pieces; ++i) {
        const int32_t x = dx / pieces + (i < std::abs(dx % pieces) ? (dx < 0 ? -1 : 1) : 0);
        const int32_t y = dy / pieces + (i < std::abs(dy % pieces) ? (dy < 0 ? -1 : 1) : 0);
        const int bits = std::max(2, TagBody::signedBitCount({x, y}));
        out.bits(1, 1).bits(1, 1).bits(uint32_t(bits - 2), 4);
        if (x != 0 && y != 0) {
            out.bits(1, 1).signedBits(x, bits).signedBits(y, bits);
        } else {
            out.bits(0, 1).bits(x == 0 ? 1 : 0, 1).signedBits(x == 0 ? y : x, bits);
        }
    }
}

void ShapeBuilder::writeRecords(TagBody& out, int fillBits, int lineBits) const
{
    for (const Record& record : records_) {
        if (record.kind == Record::Straight) {
            if (record.dx != 0 || record.dy != 0)
                writeStraight(out, record.dx, record.dy);
            continue;
        }
        if (record.kind == Record::Curved) {
            const int bits = std::max(2, TagBody::signedBitCount({record.dx, record.dy, record.ax, record.ay}));
            out.bits(1, 1).bits(0, 1).bits(uint32_t(bits - 2), 4);
            for (int32_t value : {record.dx, record.dy, record.ax, record.ay})
                out.signedBits(value, bits);
            continue;
        }
        const bool newStyles = record.set >= 0;
        out.bits(0, 1)
            .bits(newStyles ? 1 : 0, 1)
            .bits(record.line >= 0 ? 1 : 0, 1)
            .bits(record.fill1 >= 0 ? 1 : 0, 1)
            .bits(record.fill0 >= 0 ? 1 : 0, 1)
            .bits(record.move ? 1 : 0, 1);
        if (record.move) {
            const int bits = TagBody::signedBitCount({record.x, record.y});
            out.bits(uint32_t(bits), 5).signedBits(record.x, bits).signedBits(record.y, bits);
        }
        if (record.fill0 >= 0)
            out.bits(uint32_t(record.fill0), fillBits);
        if (record.fill1 >= 0)
            out.bits(uint32_t(record.fill1), fillBits);
        if (record.line >= 0)
            out.bits(uint32_t(record.line), lineBits);
        if (newStyles) {
            out.flushBits();
            const StyleSet& set = sets_[size_t(record.set)];
            writeStyleArrays(out, set);
            fillBits = indexBits(set.fills.size());
            lineBits = indexBits(set.lines.size());
        }
    }
    out.bits(0, 6).flushBits();
}

void ShapeBuilder::writeShape(TagBody& out) const
{
    writeStyleArrays(out, sets_.front());
    writeRecords(out, indexBits(sets_.front().fills.size()), indexBits(sets_.front().lines.size()));
}

TagBody ShapeBuilder::body() const
{
    int32_t edge[4];
    int32_t shape[4];
    bounds(edge, shape);
    TagBody out;
    out.rect(shape[0], shape[1], shape[2], shape[3]);
    if (version_ == 4) {
        bool scaling = false;
        bool nonScaling = false;
        for (const StyleSet& set : sets_) {
            for (const LineStyle& line : set.lines) {
                const bool fixed = line.flags & (lineNoHScale | lineNoVScale);
                nonScaling |= fixed;
                scaling |= !fixed;
            }
        }
        out.rect(edge[0], edge[1], edge[2], edge[3]);
        out.u8((winding_ ? 0x04 : 0) | (nonScaling ? 0x02 : 0) | (scaling ? 0x01 : 0));
    }
    writeShape(out);
    return out;
}

} // namespace tools
