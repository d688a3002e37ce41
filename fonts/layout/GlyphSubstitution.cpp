// Substitution subtables and the contextual rules that substitution and positioning share.
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LookupContext.h"

namespace fonts::layout {

namespace {

// One item of a rule: a glyph, a class of a class definition, or a coverage table.
struct ItemMatcher
{
    enum Kind { glyph, glyphClass, coverage } kind;
    uint32_t classDef;
};

bool matchesItem(LookupContext& c, const ItemMatcher& m, uint32_t position, uint32_t value)
{
    const uint32_t glyph = c.array->code(position);
    switch (m.kind) {
    case ItemMatcher::glyph: return glyph == value;
    case ItemMatcher::glyphClass: return classOf(c, m.classDef, glyph) == value;
    default: return coverageIndex(c, c.subtable + value, glyph) != 0xFFFF;
    }
}

// Input items 1..count-1 read at items (16-bit each) after the current position; fills positions.
bool matchInput(LookupContext& c, const ItemMatcher& m, uint32_t items, uint32_t count, uint32_t* positions)
{
    positions[0] = c.position;
    for (uint32_t k = 1; k < count; ++k) {
        const int64_t next = nextUnskipped(c, positions[k - 1], c.rangeEnd);
        if (next < 0 || !matchesItem(c, m, uint32_t(next), read16(c, items + 2 * (k - 1))))
            return false;
        positions[k] = uint32_t(next);
    }
    return true;
}

bool matchBacktrack(LookupContext& c, const ItemMatcher& m, uint32_t items, uint32_t count, bool reversed)
{
    uint32_t at = c.position;
    for (uint32_t k = 0; k < count; ++k) {
        const int64_t previous = previousUnskipped(c, at, c.contextStart);
        if (previous < 0)
            return false;
        const uint32_t item = reversed ? count - 1 - k : k;
        if (!matchesItem(c, m, uint32_t(previous), read16(c, items + 2 * item)))
            return false;
        at = uint32_t(previous);
    }
    return true;
}

bool matchLookahead(LookupContext& c, const ItemMatcher& m, uint32_t items, uint32_t count, uint32_t last)
{
    for (uint32_t k = 0; k < count; ++k) {
        const int64_t next = nextUnskipped(c, last, c.contextEnd);
        if (next < 0 || !matchesItem(c, m, uint32_t(next), read16(c, items + 2 * k)))
            return false;
        last = uint32_t(next);
    }
    return true;
}

} // namespace

SubtableResult applySingleSubstitution(LookupContext& c)
{
    const uint32_t position = c.position;
    if (!mayApply(c, &position, 1))
        return noMatch(c);
    const uint32_t format = read16(c, c.subtable);
    const uint32_t glyph = c.array->code(position);
    const uint32_t replacement = format == 1 ? (glyph + read16(c, c.subtable + 4)) & 0xFFFF
                                             : read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    c.array->setCode(position, replacement);
    return SubtableResult{true, position + 1, 0};
}

SubtableResult applyMultipleSubstitution(LookupContext& c)
{
    const uint32_t position = c.position;
    const uint32_t sequence = c.subtable + read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    const uint32_t count = read16(c, sequence);
    if (count == 0) {
        fail(c, ErrorKind::badFontData, 20);
        return noMatch(c);
    }
    if (!mayApply(c, &position, 1))
        return noMatch(c);
    auto* glyphs = static_cast<uint32_t*>(c.allocator->allocate(c.allocator, count * sizeof(uint32_t)));
    if (!glyphs) {
        fail(c, ErrorKind::outOfMemory, 21);
        return noMatch(c);
    }
    for (uint32_t k = 0; k < count; ++k)
        glyphs[k] = read16(c, sequence + 2 + 2 * k);
    const uint32_t before = c.array->count;
    c.array->expand(position, glyphs, count);
    c.allocator->free(c.allocator, glyphs);
    if (c.array->count != before + count - 1)
        return noMatch(c);
    return SubtableResult{true, position + count, int32_t(count) - 1};
}

SubtableResult applyAlternateSubstitution(LookupContext& c)
{
    const uint32_t position = c.position;
    const uint32_t set = c.subtable + read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    if (read16(c, set) == 0 || !mayApply(c, &position, 1))
        return noMatch(c);
    c.array->setCode(position, read16(c, set + 2));
    return SubtableResult{true, position + 1, 0};
}

SubtableResult applyLigatureSubstitution(LookupContext& c)
{
    ElementArray* array = c.array;
    const uint32_t set = c.subtable + read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    const uint32_t ligatureCount = read16(c, set);
    PositionBuffer buffer(c);
    const ItemMatcher glyphs{ItemMatcher::glyph, 0};
    for (uint32_t l = 0; l < ligatureCount; ++l) {
        const uint32_t ligature = set + read16(c, set + 2 + 2 * l);
        const uint32_t n = read16(c, ligature + 2);
        if (n == 0)
            continue;
        if (!buffer.reserve(n))
            return noMatch(c);
        uint32_t* positions = buffer.data();
        if (!matchInput(c, glyphs, ligature + 4, n, positions) || !mayApply(c, positions, n))
            continue;
        const uint32_t ligatureGlyph = read16(c, ligature);
        if (c.gdef) {
            const bool isLigatureGlyph = glyphClass(c, ligatureGlyph) == kLigatureClass;
            uint32_t total = 0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t limit = j + 1 < n ? positions[j + 1] : c.rangeEnd;
                for (uint32_t m = positions[j] + 1; m < limit && glyphClass(c, array->code(m)) == kMarkClass; ++m) {
                    const uint32_t value = isLigatureGlyph ? total + array->markComponent(m) : 0;
                    if (value <= 0xFFFE)
                        array->setMarkComponent(m, value);
                }
                total += array->componentCount(positions[j]);
            }
            const uint32_t count = isLigatureGlyph ? total : 1;
            if (count <= 0xFFFE)
                array->setComponentCount(positions[0], count);
        }
        const uint32_t last = positions[n - 1];
        const uint32_t before = array->count;
        if (last - positions[0] + 1 == n)
            array->ligate(positions[0], last + 1, ligatureGlyph);
        else
            array->ligateSparse(positions, n, ligatureGlyph);
        if (array->count + (n - 1) != before)
            return noMatch(c);
        return SubtableResult{true, last + 2 - n, 1 - int32_t(n)};
    }
    return noMatch(c);
}

SubtableResult applyContextRules(LookupContext& c)
{
    const uint32_t format = read16(c, c.subtable);
    uint32_t ruleSet = 0;
    ItemMatcher matcher{ItemMatcher::glyph, 0};
    if (format == 1) {
        ruleSet = read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    } else {
        matcher = ItemMatcher{ItemMatcher::glyphClass, c.subtable + read16(c, c.subtable + 4)};
        const uint32_t cls = classOf(c, matcher.classDef, c.array->code(c.position));
        if (cls < read16(c, c.subtable + 6))
            ruleSet = read16(c, c.subtable + 8 + 2 * cls);
    }
    if (!ruleSet)
        return noMatch(c);
    ruleSet += c.subtable;
    PositionBuffer buffer(c);
    const uint32_t ruleCount = read16(c, ruleSet);
    for (uint32_t r = 0; r < ruleCount; ++r) {
        const uint32_t rule = ruleSet + read16(c, ruleSet + 2 + 2 * r);
        const uint32_t n = read16(c, rule);
        if (n == 0) {
            fail(c, ErrorKind::badFontData, 22);
            return noMatch(c);
        }
        if (!buffer.reserve(n))
            return noMatch(c);
        uint32_t* positions = buffer.data();
        if (!matchInput(c, matcher, rule + 4, n, positions) || !mayApply(c, positions, n))
            continue;
        return applyNestedLookups(c, positions, n, rule + 4 + 2 * (n - 1), read16(c, rule + 2));
    }
    return noMatch(c);
}

SubtableResult applyChainedContextRules(LookupContext& c)
{
    const uint32_t format = read16(c, c.subtable);
    uint32_t ruleSet = 0;
    ItemMatcher backtrack{ItemMatcher::glyph, 0}, input = backtrack, lookahead = backtrack;
    if (format == 1) {
        ruleSet = read16(c, c.subtable + 6 + 2 * c.coverageIndex);
    } else {
        backtrack = ItemMatcher{ItemMatcher::glyphClass, c.subtable + read16(c, c.subtable + 4)};
        input = ItemMatcher{ItemMatcher::glyphClass, c.subtable + read16(c, c.subtable + 6)};
        lookahead = ItemMatcher{ItemMatcher::glyphClass, c.subtable + read16(c, c.subtable + 8)};
        const uint32_t cls = classOf(c, input.classDef, c.array->code(c.position));
        if (cls < read16(c, c.subtable + 10))
            ruleSet = read16(c, c.subtable + 12 + 2 * cls);
    }
    if (!ruleSet)
        return noMatch(c);
    ruleSet += c.subtable;
    PositionBuffer buffer(c);
    const uint32_t ruleCount = read16(c, ruleSet);
    for (uint32_t r = 0; r < ruleCount; ++r) {
        const uint32_t rule = ruleSet + read16(c, ruleSet + 2 + 2 * r);
        const uint32_t backtrackCount = read16(c, rule);
        const uint32_t inputAt = rule + 2 + 2 * backtrackCount;
        const uint32_t n = read16(c, inputAt);
        if (n == 0) {
            fail(c, ErrorKind::badFontData, 23);
            return noMatch(c);
        }
        const uint32_t lookaheadAt = inputAt + 2 + 2 * (n - 1);
        const uint32_t lookaheadCount = read16(c, lookaheadAt);
        const uint32_t actionsAt = lookaheadAt + 2 + 2 * lookaheadCount;
        if (!buffer.reserve(n))
            return noMatch(c);
        uint32_t* positions = buffer.data();
        if (!matchBacktrack(c, backtrack, rule + 2, backtrackCount, false)
            || !matchInput(c, input, inputAt + 2, n, positions)
            || !matchLookahead(c, lookahead, lookaheadAt + 2, lookaheadCount, positions[n - 1])
            || !mayApply(c, positions, n))
            continue;
        return applyNestedLookups(c, positions, n, actionsAt + 2, read16(c, actionsAt));
    }
    return noMatch(c);
}

SubtableResult applyCoverageContextRule(LookupContext& c, bool chained)
{
    const ItemMatcher coverage{ItemMatcher::coverage, 0};
    uint32_t backtrackCount = 0, backtrackAt = 0, inputAt, n, lookaheadCount = 0, lookaheadAt = 0, actionCount,
             actionsAt;
    if (chained) {
        backtrackCount = read16(c, c.subtable + 2);
        backtrackAt = c.subtable + 4;
        const uint32_t inputCountAt = backtrackAt + 2 * backtrackCount;
        n = read16(c, inputCountAt);
        inputAt = inputCountAt + 2;
        const uint32_t lookaheadCountAt = inputAt + 2 * n;
        lookaheadCount = read16(c, lookaheadCountAt);
        lookaheadAt = lookaheadCountAt + 2;
        actionCount = read16(c, lookaheadAt + 2 * lookaheadCount);
        actionsAt = lookaheadAt + 2 * lookaheadCount + 2;
    } else {
        n = read16(c, c.subtable + 2);
        actionCount = read16(c, c.subtable + 4);
        inputAt = c.subtable + 6;
        actionsAt = inputAt + 2 * n;
    }
    if (n == 0) {
        fail(c, ErrorKind::badFontData, 24);
        return noMatch(c);
    }
    PositionBuffer buffer(c);
    if (!buffer.reserve(n))
        return noMatch(c);
    uint32_t* positions = buffer.data();
    const bool reversed = c.reversedBacktrack && backtrackCount >= 2;
    if (!matchBacktrack(c, coverage, backtrackAt, backtrackCount, reversed)
        || !matchesItem(c, coverage, c.position, read16(c, inputAt))
        || !matchInput(c, coverage, inputAt + 2, n, positions)
        || !matchLookahead(c, coverage, lookaheadAt, lookaheadCount, positions[n - 1]) || !mayApply(c, positions, n))
        return noMatch(c);
    return applyNestedLookups(c, positions, n, actionsAt, actionCount);
}

SubtableResult applyNestedLookups(LookupContext& c, const uint32_t* positions, uint32_t count, uint32_t records,
                                  uint32_t recordCount)
{
    LookupContext nested = c;
    nested.rangeStart = positions[0];
    nested.rangeEnd = positions[count - 1] + 1;
    SubtableResult result{true, positions[count - 1] + 1, 0};
    for (uint32_t a = 0; a < recordCount; ++a) {
        const uint32_t sequenceIndex = read16(c, records + 4 * a);
        const uint32_t lookupIndex = read16(c, records + 4 * a + 2);
        if (sequenceIndex >= count) {
            fail(c, ErrorKind::badFontData, 25);
            break;
        }
        const uint32_t lookup = c.lookupList + read16(c, c.lookupList + 2 + 2 * lookupIndex);
        uint32_t subtableCount = 0;
        const uint32_t type = readLookupHeader(nested, lookup, &subtableCount);
        nested.position = positions[sequenceIndex];
        if (nested.position >= c.array->count || isIgnoredGlyph(nested, nested.position))
            continue;
        const SubtableResult applied = applyLookupAt(nested, lookup, type, subtableCount);
        if (!applied.applied)
            continue;
        result.next = uint32_t(int32_t(result.next) + applied.delta);
        result.delta += applied.delta;
        nested.rangeEnd = uint32_t(int32_t(nested.rangeEnd) + applied.delta);
        nested.contextEnd = uint32_t(int32_t(nested.contextEnd) + applied.delta);
        if (applied.delta > 0 && hasEngineError(c.error))
            break;
    }
    return result;
}

} // namespace fonts::layout
