// Which OpenType features a sub-run asks for, and which matches each feature may change.
#include "fonts/core/FontFace.h"
#include "fonts/core/FontTag.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/OpenTypeLayout.h"
#include "fonts/layout/Shaper.h"

#include <cstring>

namespace fonts {

namespace {

using R = FeatureRecord;

constexpr uint32_t kGeneralGsubCount = 36;
constexpr uint32_t kGeneralGposCount = 6;
constexpr uint32_t kMaxExtraGsub = 16;
constexpr uint32_t kMaxExtraGpos = 4;

constexpr uint32_t kGeneralGsubTags[kGeneralGsubCount] = {
    fontTag("case"), fontTag("titl"), fontTag("ccmp"), fontTag("locl"), fontTag("vert"), fontTag("lnum"),
    fontTag("onum"), fontTag("pnum"), fontTag("tnum"), fontTag("zero"), fontTag("c2sc"), fontTag("smcp"),
    fontTag("jp78"), fontTag("jp83"), fontTag("jp90"), fontTag("jp04"), fontTag("expt"), fontTag("hojo"),
    fontTag("nlck"), fontTag("trad"), fontTag("tnam"), fontTag("simp"), fontTag("hkna"), fontTag("vkna"),
    fontTag("fwid"), fontTag("hwid"), fontTag("qwid"), fontTag("twid"), fontTag("pwid"), fontTag("pkna"),
    fontTag("ital"), fontTag("rlig"), fontTag("liga"), fontTag("clig"), fontTag("dlig"), fontTag("hlig"),
};

constexpr FeatureRecord kGeneralGsubRecords[kGeneralGsubCount] = {
    {R::caseForm, 0, 0, 0}, {R::titlingForm, 1, 0, 0}, {R::none, 0, 0, 0}, {R::none, 0, 0, 0},
    {R::verticalForm, 0, 0, 0}, {R::digitCaseIs, 1, 3, 1}, {R::digitCaseIs, 2, 3, 2}, {R::digitWidthIs, 1, 4, 1},
    {R::digitWidthIs, 2, 4, 2}, {R::slashedZero, 1, 5, 1}, {R::caseStyleIs, 3, 1, 3}, {R::caseStyleIs, 4, 1, 4},
    {R::variantSetIs, 1, 11, 1}, {R::variantSetIs, 2, 11, 2}, {R::variantSetIs, 3, 11, 3},
    {R::variantSetIs, 4, 11, 4}, {R::variantSetIs, 5, 11, 5}, {R::variantSetIs, 6, 11, 6},
    {R::variantSetIs, 7, 11, 7}, {R::variantSetIs, 8, 11, 8}, {R::variantSetIs, 9, 11, 9},
    {R::variantSetIs, 10, 11, 10}, {R::kanaForm, 0, 12, 1}, {R::kanaForm, 1, 12, 1}, {R::widthVariantIs, 1, 13, 1},
    {R::widthVariantIs, 2, 13, 2}, {R::widthVariantIs, 3, 13, 3}, {R::widthVariantIs, 4, 13, 4},
    {R::widthVariantIs, 5, 13, 5}, {R::proportionalKana, 1, 14, 1}, {R::italicForm, 1, 16, 1},
    {R::ligatureAllowed, 1, 7, 1}, {R::ligatureAllowed, 2, 8, 1}, {R::ligatureAllowed, 2, 8, 1},
    {R::ligatureAllowed, 4, 9, 1}, {R::ligatureAllowed, 8, 10, 1},
};

constexpr uint32_t kGeneralGposTags[kGeneralGposCount] = {
    fontTag("cpsp"), fontTag("palt"), fontTag("vpal"), fontTag("mark"), fontTag("mkmk"), fontTag("kern"),
};

constexpr FeatureRecord kGeneralGposRecords[kGeneralGposCount] = {
    {R::caseForm, 0, 0, 0}, {R::proportionalAlternates, 0, 15, 1}, {R::proportionalAlternates, 1, 15, 1},
    {R::none, 0, 0, 0}, {R::none, 0, 0, 0}, {R::kerningAllowed, 1, 6, 1},
};

struct FeatureFilter
{
    bool rejectTextGlyphs;
    const FeatureRecord* records;
};

int filterMatch(void* context, ElementArray* array, const uint32_t* positions, uint32_t count,
                const uint32_t* featureIndices, uint32_t featureCount)
{
    const auto* filter = static_cast<const FeatureFilter*>(context);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t kind = array->kind(positions[k]);
        if (kind == ElementArray::kSpaceGlyph || (filter->rejectTextGlyphs && kind == ElementArray::kTextGlyph))
            return 0;
    }
    for (uint32_t f = 0; f < featureCount; ++f)
        if (Shaper::recordAccepts(array, filter->records[featureIndices[f]], positions, count))
            return 1;
    return 0;
}

bool anyCaseForm(const AttributeMasks& masks)
{
    return ElementArray::testAttribute(masks, 1, 1) || ElementArray::testAttribute(masks, 1, 2);
}

bool elementsAll(const ElementArray* a, uint32_t first, uint32_t last, bool (*test)(const ElementArray*, uint32_t, uint32_t),
                 uint32_t parameter)
{
    for (uint32_t i = first; i <= last; ++i)
        if (!test(a, i, parameter))
            return false;
    return true;
}

bool jointsAll(const ElementArray* a, uint32_t first, uint32_t last, bool (*test)(const ElementArray*, uint32_t, uint32_t),
               uint32_t parameter)
{
    for (uint32_t j = first + 1; j <= last; ++j)
        if (!test(a, j, parameter))
            return false;
    return true;
}

uint32_t selectors(const ElementArray* a, uint32_t i)
{
    return a->eastAsianSelectors(i);
}

} // namespace

bool Shaper::recordAccepts(const ElementArray* a, const FeatureRecord& record, const uint32_t* positions, uint32_t count)
{
    if (count == 0)
        return record.predicate == R::none;
    const uint32_t first = positions[0], last = positions[count - 1];
    const uint32_t p = record.parameter;
    using Test = bool (*)(const ElementArray*, uint32_t, uint32_t);
    auto all = [&](Test test) { return elementsAll(a, first, last, test, p); };
    auto joints = [&](Test test) { return jointsAll(a, first, last, test, p); };
    switch (record.predicate) {
    case R::none: return true;
    case R::caseForm: return all([](const ElementArray* x, uint32_t i, uint32_t) { return x->caseStyle(i) == 1 || x->caseStyle(i) == 2; });
    case R::titlingForm: return all([](const ElementArray* x, uint32_t i, uint32_t) { return x->caseStyle(i) == 1 || x->titling(i); });
    case R::caseStyleIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->caseStyle(i) == v; });
    case R::verticalForm: return all([](const ElementArray* x, uint32_t i, uint32_t) { return x->rotation(i) == 1; });
    case R::digitCaseIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->digitCase(i) == v; });
    case R::digitWidthIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->digitWidth(i) == v; });
    case R::slashedZero: return all([](const ElementArray* x, uint32_t i, uint32_t) { return x->slashedZero(i); });
    case R::variantSetIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return (selectors(x, i) & 0xF) == v; });
    case R::widthVariantIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return (selectors(x, i) >> 5 & 7) == v; });
    case R::kanaForm: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->rotation(i) == v && (selectors(x, i) & 0x10); });
    case R::proportionalAlternates: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->rotation(i) == v && (selectors(x, i) & 0x200); });
    case R::proportionalKana: return all([](const ElementArray* x, uint32_t i, uint32_t) { return (selectors(x, i) & 0x100) != 0; });
    case R::italicForm: return all([](const ElementArray* x, uint32_t i, uint32_t) { return (selectors(x, i) & 0x400) != 0; });
    case R::ligatureAllowed: return joints([](const ElementArray* x, uint32_t j, uint32_t v) { return (x->ligaturePermissions(j) & v) != 0; });
    case R::kerningAllowed: return joints([](const ElementArray* x, uint32_t j, uint32_t) { return x->kerning(j) == 1; });
    case R::shapingClassIs: return all([](const ElementArray* x, uint32_t i, uint32_t v) { return x->shapingClass(i) == v; });
    case R::consonantsJoined:
        return all([](const ElementArray* x, uint32_t i, uint32_t) { const uint32_t t = x->shapingClass(i) & 7; return t == 1 || t == 2; })
            && joints([](const ElementArray* x, uint32_t j, uint32_t) { return x->ligaturePermissions(j) == 3; });
    case R::rephForming: return all([](const ElementArray* x, uint32_t i, uint32_t) { return (x->shapingClass(i) & 0x17) == 0x11; });
    case R::innerJointsExplicit: return joints([](const ElementArray* x, uint32_t j, uint32_t) { return x->ligaturePermissions(j) == 3; });
    case R::preBaseForms: return all([](const ElementArray* x, uint32_t i, uint32_t) { return (x->shapingClass(i) & 0xC7) == 0xC1; });
    case R::belowBaseForms:
    case R::belowBaseFormsExplicit:
        return all([](const ElementArray* x, uint32_t i, uint32_t) {
            const uint32_t c = x->shapingClass(i);
            return (c & 0xC7) == 0x41 || c == 0x35;
        }) && (record.predicate == R::belowBaseForms ||
               joints([](const ElementArray* x, uint32_t j, uint32_t) { return x->ligaturePermissions(j) == 3; }));
    case R::aboveBaseMatras: return all([](const ElementArray* x, uint32_t i, uint32_t) { return (x->shapingClass(i) & 0x37) == 0x24; });
    case R::postBaseForms:
        return all([](const ElementArray* x, uint32_t i, uint32_t) {
            const uint32_t c = x->shapingClass(i);
            return (c & 0xC7) == 0x81 || (c & 0x37) == 0x14;
        });
    case R::innerJointsJoining: return joints([](const ElementArray* x, uint32_t j, uint32_t) { return x->ligaturePermissions(j) != 0; });
    case R::startsWord: return all([](const ElementArray* x, uint32_t i, uint32_t) { return x->hasBoundary(i, ElementArray::kWordBoundary); });
    }
    return false;
}

void Shaper::buildFeatureList(const AttributeMasks& masks, uint32_t* tagsOut, uint32_t tagsCapacity,
                              FeatureRecord* recordsOut, uint32_t recordsCapacity, const uint32_t* tags,
                              const FeatureRecord* records, uint32_t count)
{
    if (count == 0 || count > tagsCapacity || count > recordsCapacity)
        return;
    std::memcpy(tagsOut, tags, count * sizeof(uint32_t));
    std::memcpy(recordsOut, records, count * sizeof(FeatureRecord));
    for (uint32_t k = 0; k < count; ++k)
        if (recordsOut[k].attribute && !ElementArray::testAttribute(masks, recordsOut[k].attribute, recordsOut[k].value))
            tagsOut[k] = 0;
}

uint32_t Shaper::applyFeatureList(ElementArray* array, uint32_t first, uint32_t end, FontFace* face, uint32_t tableTag,
                                  uint32_t scriptTag, uint32_t languageTag, const FeatureList& list)
{
    FeatureFilter filter{tableTag == OpenTypeLayout::kGsub, list.records};
    const LayoutFilter layoutFilter{filterMatch, &filter};
    return OpenTypeLayout::applyLayoutFeatures(face, tableTag, scriptTag, languageTag, list.tags, list.count, array,
                                               first, end, first, end, &layoutFilter);
}

uint32_t Shaper::applyFeatures(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase,
                               uint32_t scriptTag, const FeatureList& extraGsub, const FeatureList& extraGpos)
{
    if (first >= end)
        return end;
    FontFace* face = array->face(first);
    const uint32_t language = languageTag(array, first);
    uint32_t tags[kGeneralGsubCount + kMaxExtraGsub];
    FeatureRecord records[kGeneralGsubCount + kMaxExtraGsub];
    AttributeMasks masks = array->collectAttributes(first, end);
    if (face->hasGlyphSubstitutions() && extraGsub.count <= kMaxExtraGsub) {
        buildFeatureList(masks, tags, kGeneralGsubCount, records, kGeneralGsubCount, kGeneralGsubTags,
                         kGeneralGsubRecords, kGeneralGsubCount);
        buildFeatureList(masks, tags + kGeneralGsubCount, kMaxExtraGsub, records + kGeneralGsubCount, kMaxExtraGsub,
                         extraGsub.tags, extraGsub.records, extraGsub.count);
        if (!anyCaseForm(masks))
            tags[0] = 0;
        if (!ElementArray::testAttribute(masks, 1, 1) && !ElementArray::testAttribute(masks, 2, 1))
            tags[1] = 0;
        end = applyFeatureList(array, first, end, face, OpenTypeLayout::kGsub, scriptTag, language,
                               FeatureList{tags, records, kGeneralGsubCount + extraGsub.count});
    }
    glyphMetrics(array, first, end, face, pixelSizeBase);

    bool kerningWanted = false;
    for (uint32_t j = first + 1; j < end && !kerningWanted; ++j)
        kerningWanted = array->kerning(j) == 1;
    const uint32_t kern = fontTag("kern");
    if (kerningWanted && face->hasKerning()
        && !OpenTypeLayout::hasLayoutFeatures(face, &array->error, OpenTypeLayout::kGpos, scriptTag, language, &kern, 1)) {
        for (uint32_t i = first; i + 1 < end; ++i) {
            if (array->kerning(i + 1) != 1)
                continue;
            EngineError local = 0;
            int32_t x = 0, y = 0;
            face->kerning(&local, array->code(i), array->code(i + 1), &x, &y);
            if (!local && (x || y))
                array->addPositions(i, 0, 0, x, y);
        }
    }

    if (!face->hasGlyphPositioning() || extraGpos.count > kMaxExtraGpos)
        return end;
    masks = array->collectAttributes(first, end);
    buildFeatureList(masks, tags, kGeneralGposCount, records, kGeneralGposCount, kGeneralGposTags, kGeneralGposRecords,
                     kGeneralGposCount);
    buildFeatureList(masks, tags + kGeneralGposCount, kMaxExtraGpos, records + kGeneralGposCount, kMaxExtraGpos,
                     extraGpos.tags, extraGpos.records, extraGpos.count);
    if (!anyCaseForm(masks))
        tags[0] = 0;
    return applyFeatureList(array, first, end, face, OpenTypeLayout::kGpos, scriptTag, language,
                            FeatureList{tags, records, kGeneralGposCount + extraGpos.count});
}

} // namespace fonts
