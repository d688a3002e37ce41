// Positioning subtables: single and pair adjustment, cursive and mark attachment.
#include "fonts/core/FontTable.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LookupContext.h"

namespace fonts::layout {

namespace {

uint32_t valueRecordSize(uint32_t format)
{
    return 2 * uint32_t(__builtin_popcount(format & 0xFF));
}

void applyValueRecord(LookupContext& c, uint32_t format, uint32_t record, uint32_t position)
{
    int32_t values[4] = {0, 0, 0, 0};
    bool any = false;
    for (uint32_t bit = 0; bit < 4; ++bit) {
        if (!(format & (1u << bit)))
            continue;
        values[bit] = readSigned16(c, record);
        any |= values[bit] != 0;
        record += 2;
    }
    if (any)
        c.array->addPositions(position, values[0], values[1], values[2], values[3]);
}

bool readAnchor(LookupContext& c, uint32_t anchor, int32_t* x, int32_t* y)
{
    const uint32_t format = read16(c, anchor);
    if (format < 1 || format > 3) {
        fail(c, ErrorKind::badFontData, 40);
        return false;
    }
    *x = readSigned16(c, anchor + 2);
    *y = readSigned16(c, anchor + 4);
    return true;
}

// Aligns the anchor of s (a mark or cursive successor) with that of f.
void attachByAnchors(LookupContext& c, uint32_t anchorF, uint32_t f, uint32_t anchorS, uint32_t s, bool cursive)
{
    int32_t ax, ay, bx, by;
    if (!readAnchor(c, anchorF, &ax, &ay) || !readAnchor(c, anchorS, &bx, &by))
        return;
    ElementArray* a = c.array;
    const bool rightToLeft = a->bidiLevel(f) & 1;
    uint32_t moved = s;
    if (!cursive) {
        int32_t dx = ax + a->xOffset(f) - bx - a->xOffset(s);
        int32_t dy = ay + a->yOffset(f) - by - a->yOffset(s);
        if (!rightToLeft) {
            for (uint32_t i = f; i < s; ++i) {
                dx -= a->advance(i);
                dy -= a->yAdvance(i);
            }
        } else {
            for (uint32_t i = f + 1; i <= s; ++i) {
                dx += a->advance(i);
                dy += a->yAdvance(i);
            }
        }
        a->addPositions(s, dx, dy, 0, 0);
    } else {
        if (!rightToLeft) {
            a->setPositions(f, a->xOffset(f), a->yOffset(f), a->xOffset(f) + ax, ay - a->yOffset(f));
            a->setPositions(s, -bx, -by, a->advance(s) - a->xOffset(s) - bx, a->yAdvance(s) - a->yOffset(s) - by);
        } else {
            // The mirror: the successor's entry closes its advance, the predecessor hangs off it.
            a->setPositions(s, a->xOffset(s), a->yOffset(s), a->xOffset(s) + bx, a->yOffset(s) + by);
            a->setPositions(f, -ax, -ay, a->advance(f) - a->xOffset(f) - ax, a->yAdvance(f) - a->yOffset(f) - ay);
        }
        if (c.lookupFlags & 1)
            moved = f;
    }
    a->setDefaultPosition(moved, false);
    for (uint32_t j = f + 1; j <= s; ++j)
        a->setAttached(j, true);
}

} // namespace

SubtableResult applySinglePositioning(LookupContext& c)
{
    const uint32_t position = c.position;
    if (!mayApply(c, &position, 1))
        return noMatch(c);
    const uint32_t format = read16(c, c.subtable);
    const uint32_t valueFormat = read16(c, c.subtable + 4);
    const uint32_t record = format == 1 ? c.subtable + 6 : c.subtable + 8 + valueRecordSize(valueFormat) * c.coverageIndex;
    applyValueRecord(c, valueFormat, record, position);
    return SubtableResult{true, position + 1, 0};
}

SubtableResult applyPairPositioning(LookupContext& c)
{
    const int64_t next = nextUnskipped(c, c.position, c.rangeEnd);
    if (next < 0)
        return noMatch(c);
    const uint32_t positions[2] = {c.position, uint32_t(next)};
    if (!mayApply(c, positions, 2))
        return noMatch(c);
    const uint32_t format = read16(c, c.subtable);
    const uint32_t format1 = read16(c, c.subtable + 4);
    const uint32_t format2 = read16(c, c.subtable + 6);
    const uint32_t size1 = valueRecordSize(format1), size2 = valueRecordSize(format2);
    uint32_t record = 0;
    if (format == 1) {
        const uint32_t set = c.subtable + read16(c, c.subtable + 10 + 2 * c.coverageIndex);
        const uint32_t count = read16(c, set);
        const uint32_t second = c.array->code(positions[1]);
        for (uint32_t k = 0; k < count && !record; ++k) {
            const uint32_t entry = set + 2 + k * (2 + size1 + size2);
            if (read16(c, entry) == second)
                record = entry + 2;
        }
        if (!record)
            return noMatch(c);
    } else {
        const uint32_t class1 = classOf(c, c.subtable + read16(c, c.subtable + 8), c.array->code(positions[0]));
        const uint32_t class2 = classOf(c, c.subtable + read16(c, c.subtable + 10), c.array->code(positions[1]));
        const uint32_t class2Count = read16(c, c.subtable + 14);
        if (class1 >= read16(c, c.subtable + 12) || class2 >= class2Count)
            return noMatch(c);
        record = c.subtable + 16 + (size1 + size2) * (class2Count * class1 + class2);
    }
    if (format1)
        applyValueRecord(c, format1, record, positions[0]);
    if (format2)
        applyValueRecord(c, format2, record + size1, positions[1]);
    return SubtableResult{true, format2 ? positions[1] + 1 : positions[1], 0};
}

SubtableResult applyCursiveAttachment(LookupContext& c)
{
    const int64_t next = nextUnskipped(c, c.position, c.rangeEnd);
    if (next < 0)
        return noMatch(c);
    const uint32_t s = uint32_t(next);
    const uint32_t nextIndex = coverageIndex(c, c.subtable + read16(c, c.subtable + 2), c.array->code(s));
    if (nextIndex == 0xFFFF)
        return noMatch(c);
    const uint32_t positions[2] = {c.position, s};
    if (!mayApply(c, positions, 2))
        return noMatch(c);
    const uint32_t exit = read16(c, c.subtable + 8 + 4 * c.coverageIndex);
    const uint32_t entry = read16(c, c.subtable + 6 + 4 * nextIndex);
    if (exit && entry)
        attachByAnchors(c, c.subtable + exit, c.position, c.subtable + entry, s, true);
    // Never reported as applied, so later subtables still act at this position.
    return noMatch(c);
}

SubtableResult applyMarkAttachment(LookupContext& c, uint32_t type)
{
    ElementArray* a = c.array;
    const uint32_t mark = c.position;
    int64_t base = -1;
    for (uint32_t i = mark; i-- > c.contextStart;) {
        if (isIgnoredGlyph(c, i) || (type != 6 && glyphClass(c, a->code(i)) == kMarkClass))
            continue;
        base = i;
        break;
    }
    if (base < 0)
        return noMatch(c);
    const uint32_t b = uint32_t(base);
    const uint32_t baseIndex = coverageIndex(c, c.subtable + read16(c, c.subtable + 4), a->code(b));
    if (baseIndex == 0xFFFF)
        return noMatch(c);
    const uint32_t positions[2] = {b, mark};
    if (!mayApply(c, positions, 2))
        return noMatch(c);
    if (type == 6 && a->markComponent(b) != a->markComponent(mark))
        return noMatch(c);
    const uint32_t classCount = read16(c, c.subtable + 6);
    const uint32_t markArray = c.subtable + read16(c, c.subtable + 8);
    const uint32_t markClass = read16(c, markArray + 2 + 4 * c.coverageIndex);
    const uint32_t markAnchor = read16(c, markArray + 4 + 4 * c.coverageIndex);
    const uint32_t baseArray = c.subtable + read16(c, c.subtable + 10);
    uint32_t anchorTable = baseArray;
    uint32_t anchorOffset;
    if (type == 5) {
        anchorTable = baseArray + read16(c, baseArray + 2 + 2 * baseIndex);
        const uint32_t component = a->markComponent(mark);
        anchorOffset = read16(c, anchorTable + 2 + 2 * (component * classCount + markClass));
    } else {
        anchorOffset = read16(c, baseArray + 2 + 2 * (baseIndex * classCount + markClass));
    }
    if (anchorOffset && markAnchor)
        attachByAnchors(c, anchorTable + anchorOffset, b, markArray + markAnchor, mark, false);
    return SubtableResult{true, mark + 1, 0};
}

} // namespace fonts::layout
