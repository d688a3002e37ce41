#include "fonts/layout/IndicShaper.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontTag.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/OpenTypeLayout.h"
#include "fonts/layout/Shaper.h"

namespace fonts {

namespace {

enum CategoryType : uint32_t { kOther, kConsonant, kVirama, kIndependentVowel, kMatra, kNukta, kMark };

constexpr uint32_t kOrdinaryConsonant = 0x01;
constexpr uint32_t kBelowBaseConsonant = 0x41;
constexpr uint32_t kPostBaseConsonant = 0x81;
constexpr uint32_t kPreBaseConsonant = 0xC1;
constexpr uint32_t kPreBaseMatra = 0x04;
constexpr uint32_t kSplitVowel = 0x0C;
constexpr uint32_t kPostBaseMatra = 0x14;
constexpr uint32_t kAboveBaseMatra = 0x24;
constexpr uint32_t kBelowBaseMatra = 0x34;
constexpr uint32_t kPostBaseMark = 0x16;
constexpr uint32_t kAboveBaseMark = 0x26;
constexpr uint32_t kBelowBaseMark = 0x36;
constexpr uint32_t kNuktaCategory = 0x35;
constexpr uint32_t kRegisterShifter = 0x65;
constexpr uint32_t kDetachedNukta = 37;

struct SplitVowel
{
    uint32_t code;
    uint32_t parts[3];
    uint32_t count;
};

constexpr SplitVowel kSplitVowels[] = {
    {0x09CB, {0x09C7, 0x09BE}, 2}, {0x09CC, {0x09C7, 0x09D7}, 2}, {0x0B48, {0x0B47, 0x0B56}, 2},
    {0x0B4B, {0x0B47, 0x0B3E}, 2}, {0x0B4C, {0x0B47, 0x0B57}, 2}, {0x0BCA, {0x0BC6, 0x0BBE}, 2},
    {0x0BCB, {0x0BC7, 0x0BBE}, 2}, {0x0BCC, {0x0BC6, 0x0BD7}, 2}, {0x0C48, {0x0C46, 0x0C56}, 2},
    {0x0CC0, {0x0CBF, 0x0CD5}, 2}, {0x0CC7, {0x0CC6, 0x0CD5}, 2}, {0x0CC8, {0x0CC6, 0x0CD6}, 2},
    {0x0CCA, {0x0CC6, 0x0CC2}, 2}, {0x0CCB, {0x0CC6, 0x0CC2, 0x0CD5}, 3}, {0x0D4A, {0x0D46, 0x0D3E}, 2},
    {0x0D4B, {0x0D47, 0x0D3E}, 2}, {0x0D4C, {0x0D46, 0x0D57}, 2}, {0x0DDA, {0x0DD9, 0x0DCA}, 2},
    {0x0DDC, {0x0DD9, 0x0DCF}, 2}, {0x0DDD, {0x0DD9, 0x0DCF, 0x0DCA}, 3}, {0x0DDE, {0x0DD9, 0x0DDF}, 2},
};

const SplitVowel* splitVowel(uint32_t code)
{
    for (const SplitVowel& v : kSplitVowels)
        if (v.code == code)
            return &v;
    return nullptr;
}

uint32_t sinhalaCategory(uint32_t x)
{
    if (x >= 0x85 && x <= 0x96) return 0x03;
    if (x >= 0x9A && x <= 0xC6) return kOrdinaryConsonant;
    if (x == 0xCA) return 0x02;
    if (x >= 0xCF && x <= 0xD1) return kPostBaseMatra;
    if (x == 0xD2 || x == 0xD3) return kAboveBaseMatra;
    if (x == 0xD4 || x == 0xD6) return kBelowBaseMatra;
    if (x == 0xD8 || x == 0xDF || x == 0xF2 || x == 0xF3) return kPostBaseMatra;
    if (x == 0xD9 || x == 0xDB) return kPreBaseMatra;
    if (x == 0xDA || (x >= 0xDC && x <= 0xDE)) return kSplitVowel;
    if (x == 0x82 || x == 0x83) return kPostBaseMark;
    return 0;
}

uint32_t khmerCategory(uint32_t c)
{
    switch (c) {
    case 0x1783: case 0x1788: case 0x178D: case 0x1794: case 0x1799: case 0x179E: case 0x179F:
        return kPostBaseConsonant;
    case 0x179A: return kPreBaseConsonant;
    case 0x17D2: return 0x02;
    case 0x17B6: return kPostBaseMatra;
    case 0x17C6: case 0x17D3: case 0x17DD: return kAboveBaseMark;
    case 0x17C7: case 0x17C8: return kPostBaseMark;
    case 0x17C9: case 0x17CA: return kRegisterShifter;
    default: break;
    }
    if (c >= 0x1780 && c <= 0x17A2) return kBelowBaseConsonant;
    if (c >= 0x17A3 && c <= 0x17B3) return 0x03;
    if (c >= 0x17B7 && c <= 0x17BA) return kAboveBaseMatra;
    if (c >= 0x17BB && c <= 0x17BD) return kBelowBaseMatra;
    if (c >= 0x17C1 && c <= 0x17C3) return kPreBaseMatra;
    if (c >= 0x17BE && c <= 0x17C5) return kSplitVowel;
    if (c >= 0x17CB && c <= 0x17D1) return kAboveBaseMark;
    return 0;
}

// The nine blocks from U+0900 share one layout of their 128 codes; the cases first are the
// characters that stray from it.
uint32_t brahmicCategory(uint32_t c)
{
    switch (c) {
    case 0x0904: case 0x0972: return 0x03;
    case 0x097B: case 0x097C: case 0x097D: case 0x097E: case 0x097F: case 0x09CE: case 0x09F1: case 0x0A72:
    case 0x0A73: case 0x0A75: case 0x0B71: case 0x0CF1: case 0x0CF2:
        return kOrdinaryConsonant;
    case 0x0951: case 0x0A70: return kAboveBaseMark;
    case 0x0952: case 0x0A51: return kBelowBaseMark;
    case 0x09D7: case 0x0BD7: case 0x0D57: case 0x0B57: return kPostBaseMatra;
    case 0x0B56: case 0x0A4B: case 0x0A4C: case 0x0BC0: return kAboveBaseMatra;
    case 0x0BBF: case 0x0BC1: case 0x0BC2: case 0x0D3F: case 0x0D41: case 0x0D42: return kPostBaseMatra;
    case 0x0982: case 0x0B02: case 0x0C01: case 0x0C02: case 0x0C82: case 0x0D02: return kPostBaseMark;
    case 0x0C3E: case 0x0C3F: case 0x0C40: case 0x0CBF: return 0x64;
    case 0x0C56: return 0x74;
    case 0x0CD5: case 0x0CD6: return 0x54;
    case 0x0930: case 0x0AB0: case 0x0CB0: return 0x71;
    case 0x09B0: case 0x09F0: case 0x0B30: return 0x51;
    case 0x09AF: case 0x0A2F: case 0x0B5F: case 0x0D2F: case 0x0D35: return kPostBaseConsonant;
    case 0x0D30: return kPreBaseConsonant;
    case 0x09AC: case 0x0A30: case 0x0A35: case 0x0A39: return kBelowBaseConsonant;
    case 0x09BF: case 0x09C7: case 0x09C8: case 0x0B47: case 0x0BC6: case 0x0BC7: case 0x0BC8: case 0x0D46:
    case 0x0D47: case 0x0D48:
        return kPreBaseMatra;
    default: break;
    }
    if (splitVowel(c))
        return kSplitVowel;
    const uint32_t block = c >> 7;
    const uint32_t x = c & 0x7F;
    const bool afterBase = block == (0x0C00 >> 7) || block == (0x0C80 >> 7); // Telugu, Kannada
    if (x >= 0x15 && x <= 0x39) {
        const bool belowForms = block == (0x0B00 >> 7) || afterBase;
        return belowForms ? kBelowBaseConsonant : kOrdinaryConsonant;
    }
    if (x >= 0x58 && x <= 0x5F) return kOrdinaryConsonant;
    if ((x >= 0x05 && x <= 0x14) || x == 0x60 || x == 0x61) return 0x03;
    if (c >= 0x0D7A && c <= 0x0D7F) return kOrdinaryConsonant; // chillu letters
    if (x == 0x4D) return 0x02;
    if (x == 0x3C) return kNuktaCategory;
    if (x == 0x01 || x == 0x02) return kAboveBaseMark;
    if (x == 0x03) return kPostBaseMark;
    if (afterBase && x >= 0x3E && x <= 0x44) return 0x54;
    if (afterBase && x >= 0x46 && x <= 0x56) return 0x64;
    if (x == 0x3F) return block == (0x0B00 >> 7) ? kAboveBaseMatra : kPreBaseMatra;
    if (x == 0x3E || x == 0x40 || (x >= 0x49 && x <= 0x4C)) return kPostBaseMatra;
    if ((x >= 0x41 && x <= 0x44) || x == 0x62 || x == 0x63) return kBelowBaseMatra;
    if (x >= 0x45 && x <= 0x48) return kAboveBaseMatra;
    return 0;
}

bool isJoiner(const ElementArray* a, uint32_t i, uint32_t end)
{
    return i < end && a->kind(i) == ElementArray::kUnmapped && (a->code(i) == 0x200C || a->code(i) == 0x200D);
}

// Splits a two- or three-part vowel in place; returns the number of elements added.
uint32_t splitInPlace(ElementArray* a, uint32_t i)
{
    const SplitVowel* v = splitVowel(a->code(i));
    if (!v)
        return 0;
    const uint32_t before = a->count;
    a->expand(i, v->parts, v->count);
    return a->count - before;
}

// The character data's grapheme clusters end after a virama; a syllable goes on through the
// consonant that the virama joins. Preparation clears the atom boundaries inside a syllable, so
// the shape step finds it again after mapping.
uint32_t syllableEnd(const ElementArray* a, uint32_t s, uint32_t end, bool prepared)
{
    if (prepared) {
        uint32_t e = s + 1;
        while (e < end && !a->hasBoundary(e, ElementArray::kAtomBoundary))
            ++e;
        return e;
    }
    uint32_t e = a->clusterEnd(s, end);
    while (e < end && a->kind(e) == ElementArray::kUnmapped) {
        if ((IndicShaper::category(a->code(e - 1)) & 7) != kVirama || (IndicShaper::category(a->code(e)) & 7) != kConsonant)
            break;
        e = a->clusterEnd(e, end);
    }
    return e;
}

// Classifies one syllable [s, e) and returns its new end.
uint32_t prepareSyllable(ElementArray* a, uint32_t s, uint32_t e)
{
    uint32_t k = s;
    uint32_t shifter = e;
    bool afterZwnj = false;
    // The consonant part.
    while (k < e) {
        if (a->kind(k) != ElementArray::kUnmapped)
            break;
        uint32_t c = IndicShaper::category(a->code(k));
        if (c == kSplitVowel)
            break;
        const uint32_t type = c & 7;
        if (type == kOther || type == kMatra || type == kMark)
            break;
        if (type == kNukta) {
            // A nukta cut off by ZWNJ is no below-base nukta.
            a->setLigaturePermissions(k, 3);
            a->setShapingClass(k, afterZwnj ? kDetachedNukta : c);
            if (c == kRegisterShifter)
                shifter = k;
            afterZwnj = false;
            ++k;
            continue;
        }
        a->setShapingClass(k, type == kVirama ? 2 : 1);
        ++k;
        uint32_t permissions = 3;
        afterZwnj = false;
        if (isJoiner(a, k, e)) {
            permissions = a->code(k) == 0x200D ? 1 : 0;
            afterZwnj = type != kVirama && permissions == 0;
            if (type == kVirama)
                a->setLigaturePermissions(k - 1, permissions);
            a->remove(k);
            --e;
            if (type == kVirama)
                permissions = 0;
        }
        if (k < e)
            a->setLigaturePermissions(k, permissions);
    }
    const uint32_t partEnd = k;
    const uint32_t length = partEnd - s;
    // Explicit half form: a part ending in a virama that nothing joins.
    if (length > 1 && a->shapingClass(partEnd - 1) == 2 && a->ligaturePermissions(partEnd - 1) == 3
        && a->ligaturePermissions(partEnd) == 3)
        a->setLigaturePermissions(partEnd - 1, 0);
    if (length > 1) {
        const uint32_t first = IndicShaper::category(a->code(s));
        if ((first & 0x17) == 0x11 && a->shapingClass(s + 1) == 2 && a->ligaturePermissions(s + 1) == 3) {
            a->setShapingClass(s, first);
            a->setShapingClass(s + 1, first);
        }
    }
    for (uint32_t c = partEnd; c >= s + 2; --c) {
        const uint32_t consonant = c - 1;
        if (a->shapingClass(consonant - 1) != 2)
            break;
        const uint32_t category = IndicShaper::category(a->code(consonant));
        const bool form = (category & 0xC7) == kPostBaseConsonant || (category & 0x47) == kBelowBaseConsonant;
        if (!form || a->ligaturePermissions(consonant) != 3)
            break;
        a->setShapingClass(consonant - 1, category & ~0x10u);
        a->setShapingClass(consonant, category & ~0x10u);
        --c;
    }
    if (shifter + 1 < partEnd)
        a->move(shifter, shifter + 1, partEnd);
    // Matras and marks.
    for (k = partEnd; k < e; ++k) {
        if (a->kind(k) != ElementArray::kUnmapped)
            continue;
        if (isJoiner(a, k, e)) {
            const uint32_t permissions = a->code(k) == 0x200D ? 1 : 0;
            a->remove(k);
            --e;
            if (k < e)
                a->setLigaturePermissions(k, permissions);
            --k;
            continue;
        }
        const uint32_t added = splitInPlace(a, k);
        e += added;
        const uint32_t category = IndicShaper::category(a->code(k));
        a->setShapingClass(k, category);
        // A register shifter with a vowel above takes the below-base mark position.
        if ((category & 0x37) == kAboveBaseMatra && k > s && a->kind(k - 1) == ElementArray::kUnmapped
            && IndicShaper::category(a->code(k - 1)) == kRegisterShifter)
            a->setShapingClass(k - 1, kNuktaCategory);
        if (k + 1 < e)
            a->setLigaturePermissions(k + 1, 3);
    }
    return e;
}

// Sort keys of the visual order of a syllable's parts.
enum SyllablePlace : uint32_t {
    kRephPlace = 0,
    kPreBaseMatraPlace = 10,
    kPreBaseFormPlace = 20,
    kBasePlace = 30,
    kAfterBaseViramaPlace = 31,
    kBaseTailPlace = 32,
    kAfterBaseAbove = 40,
    kAfterBaseBelow = 41,
    kAfterBasePost = 42,
    kBelowFormPlace = 50,
    kBelowMatraPlace = 60,
    kBelowMarkPlace = 70,
    kAboveMatraPlace = 80,
    kLateReph = 85,
    kPostFormPlace = 90,
    kPostMatraPlace = 100,
    kLatestReph = 105,
    kAboveMarkPlace = 110,
    kPostMarkPlace = 120,
};

uint32_t placeOf(uint32_t cls, uint32_t previous)
{
    if ((cls & 0xC7) == kBelowBaseConsonant || (cls & 7) == kNukta)
        return kBelowFormPlace;
    if ((cls & 0xC7) == kPostBaseConsonant)
        return kPostFormPlace;
    if ((cls & 0xC7) == kPreBaseConsonant)
        return kPreBaseFormPlace;
    if ((cls & 0x37) == kPreBaseMatra)
        return kPreBaseMatraPlace;
    if ((cls & 0x47) == 0x44) {
        const uint32_t position = (cls >> 4) & 3;
        return position == 2 ? kAfterBaseAbove : position == 3 ? kAfterBaseBelow : kAfterBasePost;
    }
    if ((cls & 0x37) == kBelowBaseMatra)
        return kBelowMatraPlace;
    if ((cls & 0x37) == kBelowBaseMark)
        return kBelowMarkPlace;
    if ((cls & 0x37) == kAboveBaseMatra)
        return kAboveMatraPlace;
    if ((cls & 0x37) == kPostBaseMatra)
        return kPostMatraPlace;
    if ((cls & 0x37) == kAboveBaseMark)
        return kAboveMarkPlace;
    if ((cls & 0x37) == kPostBaseMark)
        return kPostMarkPlace;
    return previous;
}

void reorderSyllable(ElementArray* a, uint32_t s, uint32_t e)
{
    constexpr uint32_t kMaxSyllable = 32;
    if (e - s < 2 || e - s > kMaxSyllable)
        return;
    uint32_t places[kMaxSyllable];
    uint32_t k = s;
    uint32_t reph = 0;
    uint32_t rephClass = 0;
    while (k < e && (a->shapingClass(k) & 0x17) == 0x11) {
        rephClass = a->shapingClass(k);
        places[k - s] = kRephPlace;
        ++reph;
        ++k;
    }
    bool baseVirama = false;
    uint32_t lastBaseVirama = 0;
    while (k < e) {
        const uint32_t cls = a->shapingClass(k);
        const uint32_t type = cls & 7;
        if (type == kVirama && (cls & 0xF0) == 0) {
            baseVirama = true;
            lastBaseVirama = k;
        } else if (!(cls == 1 || type == kOther || type == kNukta)) {
            break;
        }
        places[k - s] = kBasePlace;
        ++k;
    }
    if (baseVirama) {
        // Pre-base matras and forms go just after the base's last virama, before the rest of the base.
        for (uint32_t b = lastBaseVirama + 1; b < k; ++b)
            places[b - s] = kBaseTailPlace;
        for (uint32_t r = 0; r < reph; ++r)
            places[r] = kBasePlace;
        reph = 0;
    }
    uint32_t previous = kBasePlace;
    for (; k < e; ++k) {
        previous = placeOf(a->shapingClass(k), previous);
        if (baseVirama && (previous == kPreBaseMatraPlace || previous == kPreBaseFormPlace))
            previous = kAfterBaseViramaPlace;
        places[k - s] = previous;
    }
    if (reph) {
        const uint32_t late = (rephClass & 0x37) == 0x31 ? kLatestReph : kLateReph;
        for (uint32_t r = 0; r < reph; ++r)
            places[r] = late;
    }
    // Build the order by bringing the right element forward, one move per place.
    for (uint32_t target = s; target < e; ++target) {
        uint32_t best = target;
        for (uint32_t p = target + 1; p < e; ++p)
            if (places[p - s] < places[best - s])
                best = p;
        if (best == target)
            continue;
        a->move(best, best + 1, target);
        const uint32_t place = places[best - s];
        for (uint32_t p = best; p > target; --p)
            places[p - s] = places[p - 1 - s];
        places[target - s] = place;
    }
}

using R = FeatureRecord;

constexpr uint32_t kBasicTags[] = {
    fontTag("ccmp"), fontTag("locl"), fontTag("nukt"), fontTag("akhn"), fontTag("rphf"), fontTag("rkrf"),
    fontTag("pref"), fontTag("blwf"), fontTag("abvf"), fontTag("pstf"), fontTag("half"), fontTag("vatu"),
    fontTag("cjct"),
};
constexpr FeatureRecord kBasicRecords[] = {
    {R::none, 0, 0, 0}, {R::none, 0, 0, 0}, {R::none, 0, 0, 0}, {R::consonantsJoined, 0, 0, 0},
    {R::rephForming, 0, 0, 0}, {R::innerJointsExplicit, 0, 0, 0}, {R::preBaseForms, 0, 0, 0},
    {R::belowBaseForms, 0, 0, 0}, {R::aboveBaseMatras, 0, 0, 0}, {R::postBaseForms, 0, 0, 0},
    {R::innerJointsJoining, 0, 0, 0}, {R::none, 0, 0, 0}, {R::innerJointsExplicit, 0, 0, 0},
};
constexpr uint32_t kBelowBaseFormsFeature = 7;
static_assert(kBasicTags[kBelowBaseFormsFeature] == fontTag("blwf"));
constexpr FeatureRecord kOldTagBelowBaseRecord = {R::belowBaseFormsExplicit, 0, 0, 0};
constexpr uint32_t kPresentationTags[] = {
    fontTag("init"), fontTag("pres"), fontTag("clig"), fontTag("abvs"), fontTag("blws"), fontTag("psts"),
    fontTag("haln"),
};
constexpr FeatureRecord kPresentationRecords[] = {
    {R::startsWord, 0, 0, 0},         {R::innerJointsExplicit, 0, 0, 0}, {R::innerJointsExplicit, 0, 0, 0},
    {R::innerJointsJoining, 0, 0, 0}, {R::innerJointsJoining, 0, 0, 0},  {R::innerJointsJoining, 0, 0, 0},
    {R::none, 0, 0, 0},
};
constexpr uint32_t kIndicGposTags[] = {fontTag("abvm"), fontTag("blwm"), fontTag("dist")};
constexpr FeatureRecord kIndicGposRecords[] = {{R::none, 0, 0, 0}, {R::none, 0, 0, 0}, {R::none, 0, 0, 0}};

uint32_t oldScriptTag(uint32_t tag)
{
    switch (tag) {
    case fontTag("dev2"): return fontTag("deva");
    case fontTag("bng2"): return fontTag("beng");
    case fontTag("gjr2"): return fontTag("gujr");
    case fontTag("gur2"): return fontTag("guru");
    case fontTag("knd2"): return fontTag("knda");
    case fontTag("mlm2"): return fontTag("mlym");
    case fontTag("ory2"): return fontTag("orya");
    case fontTag("tel2"): return fontTag("telu");
    case fontTag("tml2"): return fontTag("taml");
    default: return tag;
    }
}

} // namespace

uint32_t IndicShaper::category(uint32_t c)
{
    if (c == 0x20 || c == 0xA0 || c == 0x25CC)
        return kOrdinaryConsonant;
    if (generalCategory(c) == kCn)
        return 0;
    if (c >= 0x0D80 && c <= 0x0DFF)
        return sinhalaCategory(c & 0xFF);
    if (c >= 0x0900 && c <= 0x0D7F)
        return brahmicCategory(c);
    if (c >= 0x1780 && c <= 0x17FF)
        return khmerCategory(c);
    return 0;
}

uint32_t IndicShaper::prepare(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end && !hasEngineError(&array->error);) {
        const uint32_t clusterEnd = array->clusterEnd(i, end);
        if (array->kind(i) != ElementArray::kUnmapped) {
            i = clusterEnd;
            continue;
        }
        const uint32_t c = array->code(i);
        if (Shaper::isSeparatorCode(c) || c < 0x20 || isIgnorableFormat(c)) {
            const uint32_t newEnd = Shaper::prepareDefault(array, i, clusterEnd, 1, 0);
            end = end + newEnd - clusterEnd;
            i = newEnd;
            continue;
        }
        const uint32_t syllable = syllableEnd(array, i, end, false);
        const uint32_t newEnd = prepareSyllable(array, i, syllable);
        for (uint32_t j = i + 1; j < newEnd; ++j)
            array->setBoundary(j, ElementArray::kAtomBoundary, false);
        end = end + newEnd - syllable;
        i = newEnd;
    }
    return end;
}

uint32_t IndicShaper::prepareKhmer(ElementArray* array, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end && !hasEngineError(&array->error); ++i) {
        const uint32_t c = array->code(i);
        if (array->kind(i) != ElementArray::kUnmapped || !(c == 0x17BE || c == 0x17BF || c == 0x17C0 || c == 0x17C4 || c == 0x17C5))
            continue;
        const uint32_t parts[2] = {0x17C1, c};
        array->expand(i, parts, 2);
        ++end;
        ++i;
    }
    return prepare(array, first, end);
}

uint32_t IndicShaper::shape(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase)
{
    FontFace* face = array->face(first);
    uint32_t script = Shaper::scriptTag(array->scriptCode(first));
    const uint32_t language = Shaper::languageTag(array, first);
    bool oldTag = false;
    if (!OpenTypeLayout::hasLayoutScript(&array->error, face, true, script) && oldScriptTag(script) != script) {
        script = oldScriptTag(script);
        oldTag = true;
        // The old tags order the virama after the consonant of a below, post or pre-base form.
        for (uint32_t i = first; i + 1 < end; ++i) {
            const uint32_t cls = array->shapingClass(i);
            const uint32_t form = cls >> 6;
            if ((cls & 7) == kConsonant && form && !(cls & 0x10) && array->shapingClass(i + 1) == cls) {
                const uint32_t code = array->code(i);
                array->setCode(i, array->code(i + 1));
                array->setCode(i + 1, code);
                ++i;
            }
        }
    }
    if (face->hasGlyphSubstitutions()) {
        for (uint32_t f = 0; f < 13; ++f) {
            const FeatureRecord* record =
                oldTag && f == kBelowBaseFormsFeature ? &kOldTagBelowBaseRecord : &kBasicRecords[f];
            end = Shaper::applyFeatureList(array, first, end, face, OpenTypeLayout::kGsub, script, language,
                                           FeatureList{&kBasicTags[f], record, 1});
        }
    }
    for (uint32_t s = first; s < end;) {
        const uint32_t e = syllableEnd(array, s, end, true);
        reorderSyllable(array, s, e);
        s = e;
    }
    if (face->hasGlyphSubstitutions()) {
        for (uint32_t f = 0; f < 7; ++f)
            end = Shaper::applyFeatureList(array, first, end, face, OpenTypeLayout::kGsub, script, language,
                                           FeatureList{&kPresentationTags[f], &kPresentationRecords[f], 1});
    }
    return Shaper::applyFeatures(array, first, end, pixelSizeBase, script, {}, FeatureList{kIndicGposTags, kIndicGposRecords, 3});
}

} // namespace fonts
