#include "fonts/layout/ParagraphAnalyzer.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/TextBreaks.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/BidiResolver.h"
#include "fonts/layout/ElementArray.h"

namespace fonts {

namespace {

enum GraphemeClass : uint32_t {
    kGraphemeOther,
    kGraphemeCR,
    kGraphemeLF,
    kGraphemeControl,
    kGraphemeExtend,
    kGraphemeL,
    kGraphemeV,
    kGraphemeT,
    kGraphemeLV,
    kGraphemeLVT,
    kGraphemePrepend,
    kGraphemeSpacingMark,
    kGraphemeVirama,
    kGraphemeVirama2,
    kGraphemeLinking,
};

constexpr uint32_t kLatinScript = 35;
constexpr uint32_t kWordClassOther = 7;

bool isRightToLeftCode(uint32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0xFB1D && c <= 0xFDFF)
        || (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool isBreakFree(uint32_t p, uint32_t c)
{
    if (p == kGraphemeL && (c == kGraphemeL || c == kGraphemeV || c == kGraphemeLV || c == kGraphemeLVT))
        return true;
    if ((p == kGraphemeV || p == kGraphemeLV) && (c == kGraphemeV || c == kGraphemeT))
        return true;
    return (p == kGraphemeLVT || p == kGraphemeT) && c == kGraphemeT;
}

bool isAnyVirama(uint32_t c)
{
    return c == kGraphemeVirama || c == kGraphemeVirama2;
}

} // namespace

int32_t ParagraphAnalyzer::needsBidi(const ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddedRun) {
            const ElementArray* child = array->embeddedRun(i);
            if (child && needsBidi(child, 0, child->count) == 0)
                return 0;
        } else if (kind == ElementArray::kEmbeddingStart) {
            if (uint32_t(reinterpret_cast<uintptr_t>(array->object(i))) != 0)
                return 0;
        } else if (kind <= ElementArray::kSpaceGlyph && isRightToLeftCode(array->code(i))) {
            return 0;
        }
    }
    return 1;
}

uint32_t ParagraphAnalyzer::matchingEmbeddingEnd(const ElementArray* array, uint32_t start, uint32_t end)
{
    int32_t depth = 0;
    for (uint32_t i = start; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddingStart)
            ++depth;
        else if (kind == ElementArray::kEmbeddingEnd && --depth == 0)
            return i;
    }
    return end;
}

uint32_t ParagraphAnalyzer::nextParagraphEnd(const ElementArray* array, uint32_t from, uint32_t end)
{
    if (queryEngineFeature(array->allocator, 3) == 1)
        return end;
    for (uint32_t i = from; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == ElementArray::kEmbeddingStart) {
            i = matchingEmbeddingEnd(array, i, end);
            continue;
        }
        if (kind > ElementArray::kSpaceGlyph)
            continue;
        const uint32_t c = array->code(i);
        if (c == 0x0D && i + 1 < end && array->isText(i + 1) && array->code(i + 1) == 0x0A)
            return i + 2;
        if (c == 0x0D || c == 0x0A || c == 0x1C || c == 0x85 || c == 0x2029)
            return i + 1;
    }
    return end;
}

void ParagraphAnalyzer::analyze(ElementArray* array, uint32_t first, uint32_t end)
{
    if (hasEngineError(&array->error))
        return;
    if (array->paragraphLevel == 1 || needsBidi(array, first, end) == 0) {
        for (uint32_t start = first; start < end;) {
            const uint32_t paragraphEnd = nextParagraphEnd(array, start, end);
            BidiResolver::resolveParagraph(array, start, paragraphEnd, array->paragraphLevel);
            start = paragraphEnd;
        }
    }
    markGraphemeClusters(array, first, end);
    markWords(array, first, end);
    assignScripts(array, first, end);
    resolveAutoKerning(array, first, end);
}

void ParagraphAnalyzer::markGraphemeClusters(ElementArray* array, uint32_t first, uint32_t end)
{
    bool hasPrevious = false;
    uint32_t p = kGraphemeOther;
    uint32_t viramaScript = 0;
    for (uint32_t i = first; i < end; ++i) {
        uint32_t c = kGraphemeControl;
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i))
                markGraphemeClusters(child, 0, child->count);
        } else if (array->isText(i)) {
            c = graphemeClass(array->code(i));
        }
        bool boundary = true;
        uint32_t next = c;
        if (!hasPrevious) {
            boundary = true;
        } else if (p == kGraphemeCR && c == kGraphemeLF) {
            boundary = false;
        } else if (p == kGraphemeCR || p == kGraphemeLF || p == kGraphemeControl || c == kGraphemeCR || c == kGraphemeLF || c == kGraphemeControl) {
            boundary = true;
        } else if (isBreakFree(p, c)) {
            boundary = false;
        } else if (c == kGraphemeExtend || c == kGraphemeSpacingMark || isAnyVirama(c)) {
            boundary = false;
            if (isAnyVirama(c))
                viramaScript = scriptCode(array->code(i));
            else if (isAnyVirama(p))
                next = p;
        } else if (isAnyVirama(p) && c == kGraphemeLinking && scriptCode(array->code(i)) == viramaScript) {
            boundary = false;
        } else {
            boundary = p != kGraphemePrepend;
        }
        array->setBoundary(i, ElementArray::kClusterBoundary, boundary);
        if (!boundary)
            array->setBoundary(i, ElementArray::kAtomBoundary, false);
        hasPrevious = true;
        p = next;
    }
    array->setBoundary(end, ElementArray::kClusterBoundary, true);
}

uint32_t ParagraphAnalyzer::wordClassOf(void* context, int32_t index)
{
    const ElementArray* array = static_cast<const ElementArray*>(context);
    return array->isText(uint32_t(index)) ? wordBreakClass(array->code(uint32_t(index))) : kWordClassOther;
}

void ParagraphAnalyzer::markWords(ElementArray* array, uint32_t first, uint32_t end)
{
    array->setBoundary(first, ElementArray::kWordBoundary, true);
    auto markStretch = [&](uint32_t s, uint32_t e) {
        for (uint32_t pos = s; pos < e;) {
            uint32_t next = uint32_t(findWordEnd(int32_t(pos), int32_t(e), wordClassOf, array));
            if (next <= pos)
                next = pos + 1;
            if (array->hasBoundary(next, ElementArray::kClusterBoundary))
                array->setBoundary(next, ElementArray::kWordBoundary, true);
            pos = next;
        }
    };
    uint32_t stretch = first;
    for (uint32_t i = first; i < end; ++i) {
        if (array->kind(i) != ElementArray::kEmbeddedRun)
            continue;
        markStretch(stretch, i);
        if (ElementArray* child = array->embeddedRun(i))
            markWords(child, 0, child->count);
        array->setBoundary(i, ElementArray::kWordBoundary, true);
        array->setBoundary(i + 1, ElementArray::kWordBoundary, true);
        stretch = i + 1;
    }
    markStretch(stretch, end);
}

void ParagraphAnalyzer::assignScripts(ElementArray* array, uint32_t first, uint32_t end)
{
    uint32_t last = ElementArray::kScriptNone;
    uint32_t pendingNeutral = ElementArray::kScriptNone; // first element of the leading neutral clusters
    bool leading = true;
    for (uint32_t i = first; i < end;) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i))
                assignScripts(child, 0, child->count);
            i = clusterEnd;
            continue;
        }
        if (!array->isText(i)) {
            i = clusterEnd;
            continue;
        }
        uint32_t script = ElementArray::kScriptNone;
        for (uint32_t k = i; k < clusterEnd && script == ElementArray::kScriptNone; ++k) {
            if (!array->isText(k))
                continue;
            const uint32_t s = scriptCode(array->code(k));
            if (s != kCommonScript)
                script = s;
        }
        if (script == ElementArray::kScriptNone) {
            if (leading && pendingNeutral == ElementArray::kScriptNone)
                pendingNeutral = i;
            script = last;
        } else {
            if (leading && pendingNeutral != ElementArray::kScriptNone) {
                for (uint32_t k = pendingNeutral; k < i; ++k)
                    if (array->isText(k))
                        array->setScriptCode(k, script);
            }
            leading = false;
            last = script;
        }
        for (uint32_t k = i; k < clusterEnd; ++k)
            if (array->isText(k))
                array->setScriptCode(k, script);
        i = clusterEnd;
    }
    if (leading && pendingNeutral != ElementArray::kScriptNone) {
        for (uint32_t k = pendingNeutral; k < end; ++k)
            if (array->isText(k))
                array->setScriptCode(k, kLatinScript);
    }
}

void ParagraphAnalyzer::resolveAutoKerning(ElementArray* array, uint32_t first, uint32_t end)
{
    auto kernable = [&](uint32_t i) {
        if (!array->isText(i))
            return false;
        const uint32_t s = array->scriptCode(i);
        return s != 24 && s != 27 && s != 30;
    };
    for (uint32_t i = first; i < end; ++i) {
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i))
                resolveAutoKerning(child, 0, child->count);
            continue;
        }
        if (!array->isText(i) || array->kerning(i) != 2)
            continue;
        array->setKerning(i, i > first && kernable(i - 1) && kernable(i) ? 1 : 0);
    }
}

void ParagraphAnalyzer::resolveAutoRotation(ElementArray* array, uint32_t first, uint32_t end,
                                            uint32_t rotationForUpright, uint32_t rotationForOthers)
{
    for (uint32_t i = first; i < end;) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        if (array->kind(i) == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i))
                resolveAutoRotation(child, 0, child->count, rotationForUpright, rotationForOthers);
        } else if (array->isText(i) && array->rotation(i) == 4) {
            for (uint32_t k = i; k < clusterEnd; ++k) {
                const uint32_t width = eastAsianWidth(array->code(k));
                array->setRotation(k, width == 1 || width == 5 ? rotationForUpright : rotationForOthers);
            }
        }
        i = clusterEnd;
    }
}

uint32_t ParagraphAnalyzer::applyTypographicCase(ElementArray* array, uint32_t first, uint32_t end,
                                                 uint32_t caseTransform)
{
    if (caseTransform == 0)
        return end;
    for (uint32_t i = first; i < end && !hasEngineError(&array->error); ++i) {
        if (array->kind(i) != ElementArray::kUnmapped)
            continue;
        const uint32_t code = array->code(i);
        if (caseTransform > 3) {
            array->setCaseStyle(i, 0);
            continue;
        }
        const auto* locale = static_cast<const LocaleInfo*>(array->object(i));
        const uint32_t mask = locale && LocaleInfo::usesTurkicCasing(locale) ? kCaseMaskTurkic : kCaseMaskDefault;
        uint32_t codes[3];
        const uint32_t n = caseTransform == 2 ? toLowerFull(code, mask, codes) : toUpperFull(code, mask, codes);
        if (n == 0)
            continue;
        uint32_t style = caseTransform == 1 ? 2 : 0;
        if (caseTransform == 3)
            style = n == 1 && codes[0] == code ? 0 : 3;
        array->expand(i, codes, n);
        if (hasEngineError(&array->error))
            break;
        for (uint32_t k = i; k < i + n; ++k)
            array->setCaseStyle(k, style);
        end += n - 1;
        i += n - 1;
    }
    return end;
}

} // namespace fonts
