#include "fonts/layout/BidiResolver.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/ParagraphAnalyzer.h"

namespace fonts {

namespace {

constexpr uint32_t kMaxDepth = 64;
constexpr uint8_t kNoOverride = BidiResolver::kBN;
// Marks units that entered the weak rules as BN: they take their neighbour's level at the end.
constexpr uint8_t kWasBoundaryNeutral = 0x80;
constexpr uint8_t kClassMask = 0x7F;
// A neutral between sides that differ: it takes the direction of its own level.
constexpr uint8_t kEmbeddingDirection = 0x7F;

// A bidi unit: one element, or a whole embedding from its start to its matching end.
struct BidiUnit
{
    ElementArray* array;
    uint32_t index;
    uint32_t embeddingEnd; // for an embedding start: index of its matching end
};

struct WorkArrays
{
    BidiUnit* units;
    uint8_t* classes;
    uint8_t* levels;
    uint32_t count;
};

// Counts the units of [first, end) when out is null, else stores them too.
uint32_t collectUnits(ElementArray* array, uint32_t first, uint32_t end, BidiUnit* out, uint32_t n)
{
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddedRun) {
            ElementArray* child = array->embeddedRun(i);
            if (child)
                n = collectUnits(child, 0, child->count, out, n);
            continue;
        }
        if (kind == ElementArray::kEmbeddingEnd)
            continue;
        uint32_t embeddingEnd = i;
        if (kind == ElementArray::kEmbeddingStart)
            embeddingEnd = ParagraphAnalyzer::matchingEmbeddingEnd(array, i, end);
        if (out)
            out[n] = BidiUnit{array, i, embeddingEnd};
        ++n;
        if (kind == ElementArray::kEmbeddingStart)
            i = embeddingEnd;
    }
    return n;
}

uint8_t directionOf(uint32_t level)
{
    return (level & 1) ? BidiResolver::kR : BidiResolver::kL;
}

void explicitLevels(WorkArrays& w, uint32_t paragraphLevel)
{
    uint32_t stack[kMaxDepth];
    uint32_t depth = 0;
    uint32_t overflow = 0;
    uint32_t level = paragraphLevel;
    uint8_t override = kNoOverride;
    auto push = [&](bool odd, uint8_t newOverride) {
        const uint32_t limit = odd ? 61 : 60;
        if (level >= limit || depth == kMaxDepth) {
            ++overflow;
            return;
        }
        stack[depth++] = (level << 8) | override;
        level = odd ? (level + 1) | 1 : (level + 2) & ~1u;
        override = newOverride;
    };
    for (uint32_t u = 0; u < w.count; ++u) {
        const BidiUnit& unit = w.units[u];
        const uint32_t kind = unit.array->kind(unit.index);
        uint8_t cls;
        if (kind == ElementArray::kEmbeddingStart) {
            cls = override != kNoOverride ? override : uint8_t(BidiResolver::kON);
        } else if (!unit.array->isText(unit.index)) {
            cls = override != kNoOverride ? override : uint8_t(BidiResolver::kWS);
        } else {
            const uint32_t code = unit.array->code(unit.index);
            cls = BidiResolver::kBN;
            switch (code) {
            case 0x202A: push(false, kNoOverride); break;
            case 0x202B: push(true, kNoOverride); break;
            case 0x202D: push(false, BidiResolver::kL); break;
            case 0x202E: push(true, BidiResolver::kR); break;
            case 0x202C:
                if (overflow) {
                    --overflow;
                } else if (depth) {
                    --depth;
                    level = stack[depth] >> 8;
                    override = uint8_t(stack[depth] & 0xFF);
                }
                break;
            default:
                // Boundary neutrals stay out of the run even under an override.
                cls = uint8_t(bidiClass(code));
                if (cls == BidiResolver::kB) {
                    // A paragraph separator ends every embedding and override.
                    depth = overflow = 0;
                    level = paragraphLevel;
                    override = kNoOverride;
                } else if (override != kNoOverride && cls != BidiResolver::kBN) {
                    cls = override;
                }
                break;
            }
        }
        w.classes[u] = cls == BidiResolver::kBN ? uint8_t(cls | kWasBoundaryNeutral) : cls;
        w.levels[u] = uint8_t(level);
    }
}

// The weak and neutral rules over one level run [s, e).
void resolveRun(uint8_t* cls, uint32_t s, uint32_t e, uint8_t sos, uint8_t eos)
{
    using B = BidiResolver;
    auto at = [&](uint32_t i) { return uint8_t(cls[i] & kClassMask); };
    auto set = [&](uint32_t i, uint8_t c) { cls[i] = uint8_t((cls[i] & kWasBoundaryNeutral) | c); };
    // W1-W3.
    uint8_t previous = sos;
    uint8_t lastStrong = sos;
    for (uint32_t i = s; i < e; ++i) {
        uint8_t c = at(i);
        if (c == B::kBN)
            continue;
        if (c == B::kNSM) {
            c = previous;
            set(i, c);
        }
        if (c == B::kEN && lastStrong == B::kAL)
            set(i, B::kAN);
        if (c == B::kAL || c == B::kL || c == B::kR)
            lastStrong = c;
        if (c == B::kAL)
            set(i, B::kR);
        previous = c;
    }
    // W4.
    auto previousNonBn = [&](uint32_t i) -> int64_t {
        while (i > s)
            if (at(--i) != B::kBN)
                return i;
        return -1;
    };
    auto nextNonBn = [&](uint32_t i) -> int64_t {
        while (++i < e)
            if (at(i) != B::kBN)
                return i;
        return -1;
    };
    for (uint32_t i = s; i < e; ++i) {
        const uint8_t c = at(i);
        if (c != B::kCS && c != B::kES)
            continue;
        const int64_t p = previousNonBn(i);
        const int64_t n = nextNonBn(i);
        if (p < 0 || n < 0)
            continue;
        const uint8_t before = at(uint32_t(p));
        const uint8_t after = at(uint32_t(n));
        if (before == B::kEN && after == B::kEN)
            set(i, B::kEN);
        else if (c == B::kCS && before == B::kAN && after == B::kAN)
            set(i, B::kAN);
    }
    // W5.
    for (uint32_t i = s; i < e;) {
        if (at(i) != B::kET && at(i) != B::kBN) {
            ++i;
            continue;
        }
        uint32_t j = i;
        bool hasEt = false;
        while (j < e && (at(j) == B::kET || at(j) == B::kBN))
            hasEt |= at(j++) == B::kET;
        if (hasEt && ((i > s && at(i - 1) == B::kEN) || (j < e && at(j) == B::kEN))) {
            for (uint32_t k = i; k < j; ++k)
                set(k, B::kEN);
        }
        i = j;
    }
    // W6.
    for (uint32_t i = s; i < e; ++i) {
        const uint8_t c = at(i);
        if (c != B::kCS && c != B::kES && c != B::kET)
            continue;
        set(i, B::kON);
        for (uint32_t k = i; k > s && at(k - 1) == B::kBN; --k)
            set(k - 1, B::kON);
        for (uint32_t k = i + 1; k < e && at(k) == B::kBN; ++k)
            set(k, B::kON);
    }
    // W7.
    lastStrong = sos;
    for (uint32_t i = s; i < e; ++i) {
        const uint8_t c = at(i);
        if (c == B::kL || c == B::kR)
            lastStrong = c;
        else if (c == B::kEN && lastStrong == B::kL)
            set(i, B::kL);
    }
    // N1, N2.
    auto strongOf = [](uint8_t c) -> int {
        if (c == B::kL)
            return B::kL;
        if (c == B::kR || c == B::kEN || c == B::kAN)
            return B::kR;
        return -1;
    };
    for (uint32_t i = s; i < e;) {
        const uint8_t c = at(i);
        if (c != B::kB && c != B::kON && c != B::kWS) {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < e) {
            const uint8_t d = at(j);
            if (d != B::kB && d != B::kBN && d != B::kET && d != B::kON && d != B::kWS)
                break;
            ++j;
        }
        const int64_t p = previousNonBn(i);
        const int before = p < 0 ? strongOf(sos) : strongOf(at(uint32_t(p)));
        const int after = j < e ? strongOf(at(j)) : strongOf(eos);
        for (uint32_t k = i; k < j; ++k)
            set(k, before >= 0 && before == after ? uint8_t(before) : kEmbeddingDirection);
        i = j;
    }
}

} // namespace

int32_t BidiResolver::firstStrongLevel(const ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddedRun) {
            const ElementArray* child = array->embeddedRun(i);
            const int32_t level = child ? firstStrongLevel(child, 0, child->count) : -1;
            if (level >= 0)
                return level;
            continue;
        }
        if (!array->isText(i))
            continue;
        const uint32_t cls = bidiClass(array->code(i));
        if (cls == kAL || cls == kR)
            return 1;
        if (cls == kL)
            return 0;
    }
    return -1;
}

void BidiResolver::resolveParagraph(ElementArray* array, uint32_t first, uint32_t end, int32_t paragraphLevel)
{
    if (hasEngineError(&array->error) || first >= end)
        return;
    if (paragraphLevel < 0)
        paragraphLevel = firstStrongLevel(array, first, end) == 1 ? 1 : 0;
    if (array->hasEmbeddings) {
        for (uint32_t i = first; i < end; ++i) {
            if (array->kind(i) != ElementArray::kEmbeddingStart)
                continue;
            const uint32_t matching = ParagraphAnalyzer::matchingEmbeddingEnd(array, i, end);
            const int32_t request = int32_t(uint32_t(reinterpret_cast<uintptr_t>(array->object(i))));
            resolveParagraph(array, i + 1, matching, request);
            i = matching;
        }
    }

    WorkArrays w{};
    w.count = collectUnits(array, first, end, nullptr, 0);
    if (w.count == 0)
        return;
    EngineAllocator* allocator = array->allocator;
    void* block = allocator->allocate(allocator, w.count * (sizeof(BidiUnit) + 2));
    if (!block) {
        setEngineError(&array->error, ErrorKind::outOfMemory, EngineModule::layout, 40);
        return;
    }
    w.units = static_cast<BidiUnit*>(block);
    w.classes = reinterpret_cast<uint8_t*>(w.units + w.count);
    w.levels = w.classes + w.count;
    collectUnits(array, first, end, w.units, 0);

    const uint32_t base = uint32_t(paragraphLevel);
    explicitLevels(w, base);
    // Formatting codes would split level runs where the algorithm removes them: they join the run
    // of the unit before them.
    for (uint32_t u = 0; u < w.count; ++u)
        if (w.classes[u] & kWasBoundaryNeutral)
            w.levels[u] = u == 0 ? uint8_t(base) : w.levels[u - 1];
    for (uint32_t s = 0; s < w.count;) {
        uint32_t e = s + 1;
        while (e < w.count && w.levels[e] == w.levels[s])
            ++e;
        const uint32_t before = s == 0 ? base : w.levels[s - 1];
        const uint32_t after = e == w.count ? base : w.levels[e];
        const uint32_t level = w.levels[s];
        resolveRun(w.classes, s, e, directionOf(level > before ? level : before),
                   directionOf(level > after ? level : after));
        s = e;
    }
    for (uint32_t u = 0; u < w.count; ++u) {
        uint8_t c = w.classes[u] & kClassMask;
        uint32_t level = w.levels[u];
        if (c == kEmbeddingDirection)
            c = directionOf(level);
        if ((level & 1) == 0) {
            if (c == kR)
                level += 1;
            else if (c == kAN || c == kEN)
                level += 2;
        } else if (c == kL || c == kAN || c == kEN) {
            level += 1;
        }
        w.levels[u] = uint8_t(level);
    }
    for (uint32_t u = 0; u < w.count; ++u) {
        const BidiUnit& unit = w.units[u];
        if (w.classes[u] & kWasBoundaryNeutral)
            w.levels[u] = u == 0 ? uint8_t(base) : w.levels[u - 1];
        else if ((w.classes[u] & kClassMask) == kS && unit.array->isText(unit.index)
                 && bidiClass(unit.array->code(unit.index)) == kS)
            w.levels[u] = uint8_t(base);
    }

    // Store: embedded run elements take the paragraph level, their content its own units' levels.
    for (uint32_t i = first; i < end; ++i) {
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            array->setBidiLevel(i, base);
            array->setElementParagraphLevel(i, base);
        }
    }
    for (uint32_t u = 0; u < w.count; ++u) {
        const BidiUnit& unit = w.units[u];
        unit.array->setBidiLevel(unit.index, w.levels[u]);
        unit.array->setElementParagraphLevel(unit.index, base);
        if (unit.embeddingEnd != unit.index) {
            unit.array->setBidiLevel(unit.embeddingEnd, w.levels[u]);
            unit.array->setElementParagraphLevel(unit.embeddingEnd, base);
        }
    }
    allocator->free(allocator, block);
}

} // namespace fonts
