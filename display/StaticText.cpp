#include "display/StaticText.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/FontLayout.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "display/SwfReader.h"
#include "display/TextSelection.h"
#include "display/render/StaticTextDraw.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace display {

namespace {

constexpr uint8_t defineText2Code = 33;
constexpr uint8_t defineFontCode = 10;
constexpr uint8_t defineFont2Code = 48;
constexpr uint8_t defineFont3Code = 75;
constexpr uint8_t defineFontInfo2Code = 62;

bool isStaticText(const SObject& object)
{
    return object.character && object.character->kind == SCharacter::StaticText;
}

bool swf8Rules(const SObject& object)
{
    DisplayList* list = object.displayList();
    return list && list->player() ? list->player()->isSwf8OrLater() : object.swfVersion() >= 8;
}

void selectionChanged(SObject& object)
{
    object.modified(1);
}

using GlyphVisitor = bool (*)(const GlyphVisit& glyph, void* user);

// The glyph walk; the text's string form also walks fonts of the fourth form, whose glyphs map back
// to codes through the font engine.
bool walkRecords(const SObject& object, const MATRIX* m, GlyphVisitor visit, void* user, bool fourthForm)
{
    SCharacter* text = object.character;
    if (!isStaticText(object) || !text->movie || !text->data.present() || !text->movie->movieBytes())
        return false;
    ScriptPlayer* movie = text->movie;
    SwfReader reader;
    reader.init(movie->movieBytes(), text->data.position, text->data.position + text->data.length);
    MATRIX textMatrix = reader.readMatrix();
    MATRIX outer = m ? *m : object.matrix;
    const MATRIX composed = MATRIX::concat(textMatrix, outer);
    const int glyphBits = reader.readU8();
    const int advanceBits = reader.readU8();
    if (glyphBits > 32 || advanceBits > 32)
        return false;
    const bool v8 = swf8Rules(object);
    const TextSelection* selection = object.aux().textSelection.get();
    GlyphVisit glyph;
    glyph.object = &object;
    MATRIX scale;
    int32_t x = 0;
    int32_t y = 0;
    for (;;) {
        if (reader.position() >= reader.end())
            return true;
        const uint8_t flags = reader.readU8();
        if (flags == 0 || reader.error())
            return true;
        if (flags & 0x08) {
            SCharacter* font = movie->findCharacter(reader.readU16());
            if (!font || font->kind != SCharacter::Font || !font->font || (font->font->isFont4 && !fourthForm))
                return false;
            glyph.font = font;
        }
        if (flags & 0x04)
            glyph.color = reader.readColor(text->tagCode == defineText2Code);
        if (flags & 0x01)
            x = int16_t(reader.readU16());
        if (flags & 0x02)
            y = int16_t(reader.readU16());
        if (flags & 0x08) {
            glyph.height = reader.readU16();
            scale = glyphScale(glyph.height, glyph.font->tagCode == defineFont3Code ? 20480 : 1024, v8);
        }
        const int count = reader.readU8();
        reader.resetBits();
        for (glyph.indexInRun = 0; glyph.indexInRun < count; ++glyph.indexInRun) {
            glyph.glyph = int32_t(reader.getBits(glyphBits));
            glyph.advance = reader.getSBits(advanceBits);
            if (reader.position() > reader.end() + 4)
                return true;
            glyph.selected = selection && selection->isSelected(glyph.index) ? 1 : 0;
            glyph.matrix = glyphMatrixAt(scale, {x, y}, composed);
            glyph.y = y;
            if (!visit(glyph, user))
                return false;
            x += glyph.advance;
            ++glyph.index;
        }
        reader.syncBits();
        reader.resetBits();
    }
}

} // namespace

bool walkGlyphs(const SObject& object, const MATRIX* m, GlyphVisitor visit, void* user)
{
    return walkRecords(object, m, visit, user, false);
}

int32_t staticTextGlyphCount(const SObject& object)
{
    int32_t count = 0;
    walkGlyphs(object, nullptr, [](const GlyphVisit&, void* user) { return ++*static_cast<int32_t*>(user), true; }, &count);
    return count;
}

bool glyphBounds(const SObject& object, const SCharacter* font, int32_t glyph, SRECT& out)
{
    return font && isStaticText(object) && FontLayout::glyphBox(*font, glyph, out);
}

namespace {

SRECT grownBy(SRECT box, int32_t margin)
{
    rectInflate(box, margin);
    return box;
}

} // namespace

SRECT selectedGlyphBounds(const SObject& object, const MATRIX& m)
{
    SRECT united;
    if (selectedGlyphCount(object) == 0)
        return united;
    walkGlyphs(object, &m, [](const GlyphVisit& g, void* user) {
        SRECT box;
        if (g.selected && glyphBounds(*g.object, g.font, g.glyph, box)) {
            SRECT& out = *static_cast<SRECT*>(user);
            out = rectUnion(out, g.matrix.transformRect(grownBy(box, selectionMargin)));
        }
        return true;
    }, &united);
    return united;
}

bool nearestGlyph(const SObject& object, NearestGlyphSearch& search)
{
    constexpr int64_t farthest = 32766;
    walkGlyphs(object, nullptr, [](const GlyphVisit& g, void* user) {
        auto& search = *static_cast<NearestGlyphSearch*>(user);
        SRECT box;
        if (!glyphBounds(*g.object, g.font, g.glyph, box))
            return true;
        const int32_t index = search.offset + g.index;
        const SPOINT centre = g.matrix.transformPoint(pointMidpoint({box.xmin, box.ymin}, {box.xmax, box.ymax}));
        const int64_t dx = int64_t(centre.x) - search.point.x;
        const int64_t dy = int64_t(centre.y) - search.point.y;
        if (std::abs(dx) <= farthest && std::abs(dy) <= farthest && dx * dx + dy * dy < search.bestSquared) {
            search.bestSquared = dx * dx + dy * dy;
            search.best = index;
        }
        MATRIX back;
        if (!g.matrix.invert(back, g.matrix.isFloat()))
            return true;
        const SPOINT local = back.transformPoint(search.point);
        if (local.x >= box.xmin && local.x <= box.xmax && local.y >= box.ymin && local.y <= box.ymax) {
            search.hit = index;
            return false;
        }
        return true;
    }, &search);
    return search.hit >= 0;
}

namespace {

std::string fontNameOf(const SCharacter* font)
{
    return font && font->font ? font->font->name : std::string();
}

struct RunInfoWalk {
    int32_t from;
    int32_t to;
    std::vector<GlyphRunInfo>* out;
};

} // namespace

bool glyphRunInfo(const SObject& object, int32_t from, int32_t to, std::vector<GlyphRunInfo>& out)
{
    RunInfoWalk walk{from, to, &out};
    return walkGlyphs(object, nullptr, [](const GlyphVisit& g, void* user) {
        const auto& walk = *static_cast<RunInfoWalk*>(user);
        if (g.index < walk.from || g.index > walk.to)
            return true;
        GlyphRunInfo info;
        info.font = fontNameOf(g.font);
        info.color = g.color;
        info.indexInRun = g.indexInRun;
        info.height = g.height / 20.0;
        // Relative to a 1024-unit em whatever the font's own em.
        const double perEm = g.height ? 1024.0 / g.height : 0;
        info.matrix[0] = g.matrix.getA() * perEm;
        info.matrix[1] = g.matrix.getB() * perEm;
        info.matrix[2] = g.matrix.getC() * perEm;
        info.matrix[3] = g.matrix.getD() * perEm;
        info.matrix[4] = g.matrix.tx / 20.0;
        info.matrix[5] = g.matrix.ty / 20.0;
        info.selected = g.selected;
        SRECT box;
        info.hasCorners = glyphBounds(*g.object, g.font, g.glyph, box);
        for (int corner = 0; info.hasCorners && corner < 4; ++corner) {
            const SPOINT p = g.matrix.transformPoint(rectPointAt(box, corner));
            info.corners[2 * corner] = p.x / 20.0;
            info.corners[2 * corner + 1] = p.y / 20.0;
        }
        walk.out->push_back(std::move(info));
        return true;
    }, &walk);
}

bool ensureTextSelection(SObject& object, int32_t glyphCount)
{
    if (!isStaticText(object))
        return false;
    const TextSelection* existing = object.aux().textSelection.get();
    if (existing && existing->glyphCount() == glyphCount)
        return true;
    const uint32_t color = existing ? existing->color() : TextSelection::defaultColor;
    // A dropped selection must leave the screen with its highlight.
    const bool hadSelection = existing && existing->selectedCount() > 0;
    object.makeAuxOwn().textSelection = std::make_unique<TextSelection>(color, glyphCount);
    if (hadSelection)
        selectionChanged(object);
    return true;
}

void setTextSelectColor(SObject& object, int32_t glyphCount, uint32_t color)
{
    if (!ensureTextSelection(object, glyphCount))
        return;
    object.makeAuxOwn().textSelection->setColor(color);
    selectionChanged(object);
}

void setTextSelected(SObject& object, int32_t glyphCount, int32_t from, int32_t to, bool value)
{
    if (!ensureTextSelection(object, glyphCount))
        return;
    TextSelection& selection = *object.makeAuxOwn().textSelection;
    const int32_t length = selection.glyphCount();
    if (from < 0 || from >= length || to >= length || to < from)
        return;
    bool changed = false;
    for (int32_t glyph = from; glyph <= to; ++glyph) {
        changed = changed || selection.isSelected(glyph) != value;
        selection.select(glyph, value);
    }
    if (changed)
        selectionChanged(object);
}

bool isTextSelected(const SObject& object, int32_t from, int32_t to)
{
    const TextSelection* selection = object.aux().textSelection.get();
    if (!isStaticText(object) || !selection || from < 0 || to < from || to >= selection->glyphCount())
        return false;
    for (int32_t glyph = from; glyph <= to; ++glyph)
        if (selection->isSelected(glyph))
            return true;
    return false;
}

int32_t selectedGlyphCount(const SObject& object)
{
    const TextSelection* selection = object.aux().textSelection.get();
    return selection ? selection->selectedCount() : 0;
}

FontFace* fourthFormFace(SCharacter& font)
{
    SCharacter::FontFields* fields = font.font.get();
    if (!fields || !fields->isFont4)
        return nullptr;
    if (!fields->faceRequested) {
        fields->faceRequested = true;
        PlayerServices* player = font.movie ? font.movie->player() : nullptr;
        if (player && font.data.present())
            fields->face = player->openFontFace(font);
    }
    return fields->face.get();
}

uint16_t codeForGlyph(SCharacter& font, int32_t glyph)
{
    FontFace* face = fourthFormFace(font);
    if (!face)
        return noCode;
    SCharacter::FontFields* fields = font.font.get();
    if (fields->codeOfGlyph.empty()) {
        fields->codeOfGlyph.assign(face->glyphCount(), noCode);
        // Downwards, so that the lowest code of a glyph is the one kept.
        for (int32_t code = 0xffff; code >= 0; --code) {
            uint16_t found = 0;
            if (!face->glyphForCode(uint32_t(code), found))
                break;
            if (found != 0 && found < fields->codeOfGlyph.size())
                fields->codeOfGlyph[found] = uint16_t(code);
        }
    }
    return glyph >= 0 && size_t(glyph) < fields->codeOfGlyph.size() ? fields->codeOfGlyph[size_t(glyph)] : noCode;
}

namespace {

struct TextGlyph {
    SCharacter* font;
    int32_t glyph;
    int32_t y;
    int32_t height;
    bool runStart;
};

// The character code of a glyph from its font's code table; false when the table lies outside the
// font's data. Codes of narrow tables are single bytes, taken as Latin-1.
bool glyphCode(SCharacter& font, int32_t glyph, const uint8_t* bytes, uint16_t& code)
{
    const SCharacter::FontFields& fields = *font.font;
    if (fields.isFont4) {
        code = codeForGlyph(font, glyph);
        return true;
    }
    if (glyph < 0 || glyph >= fields.glyphCount)
        return false;
    int64_t table;
    bool wide;
    int64_t end;
    if (font.tagCode == defineFont2Code || font.tagCode == defineFont3Code) {
        if (!(fields.flags & 0x80) && fields.glyphCount == 0)
            return false;
        const bool wideOffsets = fields.flags & 0x08;
        const int64_t entry = font.data.position + int64_t(fields.glyphCount) * (wideOffsets ? 4 : 2);
        end = int64_t(font.data.position) + font.data.length;
        if (entry + (wideOffsets ? 4 : 2) > end)
            return false;
        const uint8_t* e = bytes + entry;
        const uint32_t offset = wideOffsets ? uint32_t(e[0] | e[1] << 8 | e[2] << 16 | uint32_t(e[3]) << 24) : uint32_t(e[0] | e[1] << 8);
        table = font.data.position + int64_t(offset);
        wide = fields.flags & 0x04;
    } else if (font.tagCode == defineFontCode && fields.info.present()) {
        end = int64_t(fields.info.position) + fields.info.length;
        int64_t at = fields.info.position;
        if (at >= end)
            return false;
        at += 1 + bytes[at];
        if (at >= end)
            return false;
        wide = bytes[at] & 0x01;
        at += 1 + (fields.infoTagCode == defineFontInfo2Code ? 1 : 0);
        table = at;
    } else {
        return false;
    }
    const int64_t at = table + int64_t(glyph) * (wide ? 2 : 1);
    if (table < 0 || at + (wide ? 2 : 1) > end)
        return false;
    code = wide ? uint16_t(bytes[at] | bytes[at + 1] << 8) : bytes[at];
    return true;
}

} // namespace

bool staticTextToString(SObject& object, int32_t first, int32_t last, const std::u16string& separator,
                        std::u16string& out, bool& separated)
{
    out.clear();
    separated = false;
    std::vector<TextGlyph> glyphs;
    const MATRIX identity;
    const bool walked = walkRecords(object, &identity, [](const GlyphVisit& g, void* user) {
        if (!g.font)
            return false;
        static_cast<std::vector<TextGlyph>*>(user)->push_back({g.font, g.glyph, g.y, g.height, g.indexInRun == 0});
        return true;
    }, &glyphs, true);
    if (!walked || glyphs.empty())
        return false;
    // A run below the previous run's line starts a new line.
    std::vector<bool> newLine(glyphs.size(), false);
    int32_t count = int32_t(glyphs.size());
    int32_t previousY = glyphs[0].y;
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        if (!glyphs[i].runStart)
            continue;
        if (!separator.empty() && glyphs[i].y > previousY + glyphs[i].height) {
            newLine[i] = true;
            count += int32_t(separator.size());
            separated = true;
        }
        previousY = glyphs[i].y;
    }
    last = std::clamp(last, 0, count - 1);
    first = std::clamp(first, 0, count - 1);
    last = std::max(last, first);
    const uint8_t* bytes = object.character->movie->movieBytes();
    int32_t written = 0;
    for (int32_t i = 0; i < int32_t(glyphs.size()); ++i) {
        if (newLine[std::size_t(i)] && first < i && i <= last)
            out += separator;
        if (i < first || i > last)
            continue;
        uint16_t code = 0;
        if (!glyphCode(*glyphs[std::size_t(i)].font, glyphs[std::size_t(i)].glyph, bytes, code))
            continue;
        out += char16_t(code);
        ++written;
    }
    if (last + 1 < int32_t(glyphs.size()) && newLine[std::size_t(last + 1)])
        out += separator;
    if (written != std::min<int32_t>(last, int32_t(glyphs.size()) - 1) - first + 1) {
        out.clear();
        return false;
    }
    return true;
}

std::u16string staticTextOf(SObject& object)
{
    std::u16string out;
    bool separated = false;
    const bool lines = object.character && object.character->movie && object.character->movie->version() >= 10;
    staticTextToString(object, 0, 0x7FFFFFFF, lines ? u"\n" : u"", out, separated);
    return out;
}

} // namespace display
