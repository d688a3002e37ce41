#include "api/natives/text_engine/TextEngineWords.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <iterator>

namespace api {

namespace {

struct Word {
    const char* text;
    uint32_t code;
};

struct WordSet {
    const Word* words;
    uint32_t count;
};

constexpr Word kBaselines[] = {{"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2}, {"roman", 3},
                               {"ascent", 4},         {"descent", 5},           {"useDominantBaseline", 6}};
// The stored rotation counts quarter turns against the sense of the name.
constexpr Word kRotations[] = {{"rotate0", 0}, {"rotate270", 1}, {"rotate180", 2}, {"rotate90", 3}, {"auto", 4}};
constexpr Word kKerning[] = {{"off", 0}, {"on", 1}, {"auto", 2}};
constexpr Word kTypographicCase[] = {{"default", 0},   {"title", 1},     {"caps", 2},
                                     {"smallCaps", 3}, {"uppercase", 4}, {"lowercase", 5},
                                     {"capsAndSmallCaps", 6}};
constexpr Word kBreakOpportunity[] = {{"auto", 0}, {"none", 1}, {"any", 2}, {"all", 3}};
constexpr Word kDigitCase[] = {{"default", 0}, {"lining", 1}, {"oldStyle", 2}};
constexpr Word kDigitWidth[] = {{"default", 0}, {"proportional", 1}, {"tabular", 2}};
constexpr Word kLigatureLevel[] = {{"none", 0}, {"minimum", 1}, {"common", 3}, {"uncommon", 7}, {"exotic", 15}};
constexpr Word kLineJustification[] = {
    {"unjustified", 0}, {"allButLast", 1}, {"allIncludingLast", 2}, {"allButMandatoryBreak", 3}};
constexpr Word kJustificationStyle[] = {{"pushInKinsoku", 0}, {"pushOutOnly", 1}, {"prioritizeLeastAdjustment", 2}};
constexpr Word kFontWeight[] = {{"normal", 0}, {"bold", 1}};
constexpr Word kFontPosture[] = {{"normal", 0}, {"italic", 1}};
constexpr Word kFontLookup[] = {{"device", 0}, {"embeddedCFF", 1}};
constexpr Word kRenderingMode[] = {{"cff", 0}, {"normal", 1}};
constexpr Word kCffHinting[] = {{"none", 0}, {"horizontalStem", 1}};
constexpr Word kTabAlignment[] = {{"start", 0}, {"center", 1}, {"end", 2}, {"decimal", 3}};

template <size_t N>
constexpr WordSet all(const Word (&words)[N])
{
    return {words, uint32_t(N)};
}

WordSet setOf(TextEngineWords::Set set)
{
    switch (set) {
    case TextEngineWords::alignmentBaseline:
        return all(kBaselines);
    case TextEngineWords::dominantBaseline:
        return {kBaselines, 6};
    case TextEngineWords::formatRotation:
        return all(kRotations);
    case TextEngineWords::elementRotation:
        return {kRotations, 4};
    case TextEngineWords::kerning:
        return all(kKerning);
    case TextEngineWords::typographicCase:
        return all(kTypographicCase);
    case TextEngineWords::breakOpportunity:
        return all(kBreakOpportunity);
    case TextEngineWords::digitCase:
        return all(kDigitCase);
    case TextEngineWords::digitWidth:
        return all(kDigitWidth);
    case TextEngineWords::ligatureLevel:
        return all(kLigatureLevel);
    case TextEngineWords::lineJustification:
        return all(kLineJustification);
    case TextEngineWords::justificationStyle:
        return all(kJustificationStyle);
    case TextEngineWords::fontWeight:
        return all(kFontWeight);
    case TextEngineWords::fontPosture:
        return all(kFontPosture);
    case TextEngineWords::fontLookup:
        return all(kFontLookup);
    case TextEngineWords::renderingMode:
        return all(kRenderingMode);
    case TextEngineWords::cffHinting:
        return all(kCffHinting);
    case TextEngineWords::tabAlignment:
        return all(kTabAlignment);
    }
    return {nullptr, 0};
}

} // namespace

int32_t TextEngineWords::find(vm::Toplevel* toplevel, vm::String* word, Set set)
{
    vm::VMCore* core = toplevel->core();
    vm::String* interned = core->internString(word);
    const WordSet words = setOf(set);
    for (uint32_t i = 0; i < words.count; ++i)
        if (interned == core->internConstantString(words.words[i].text))
            return int32_t(words.words[i].code);
    return -1;
}

uint32_t TextEngineWords::code(vm::Toplevel* toplevel, vm::String* word, Set set, const char* property)
{
    vm::VMCore* core = toplevel->core();
    if (!word)
        toplevel->throwTypeError(2007, core->internConstantString(property));
    const int32_t found = find(toplevel, word, set);
    if (found < 0)
        toplevel->throwArgumentError(2008, core->internConstantString(property));
    return uint32_t(found);
}

vm::String* TextEngineWords::word(vm::Toplevel* toplevel, Set set, uint32_t code)
{
    const WordSet words = setOf(set);
    for (uint32_t i = 0; i < words.count; ++i)
        if (words.words[i].code == code)
            return toplevel->core()->internConstantString(words.words[i].text);
    return nullptr;
}

std::string TextEngineWords::asciiName(vm::String* word)
{
    std::string name;
    for (int32_t i = 0; word && i < word->length(); ++i) {
        const uint32_t unit = word->charAt(i);
        name += unit && unit < 0x80 ? char(unit) : '?';
    }
    return name;
}

} // namespace api
