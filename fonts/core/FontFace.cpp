#include "fonts/core/FontFace.h"

#include "fonts/core/AdvanceMetrics.h"
#include "fonts/core/CharMap.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"
#include "fonts/core/GlyphLocations.h"
#include "fonts/core/KernTable.h"

#include <initializer_list>

namespace fonts {

namespace {

constexpr EngineModule kFaceModule = EngineModule::face;

constexpr uint32_t kSlotTags[FontFace::kTableSlotCount] = {
    fontTag("cmap"), fontTag("hmtx"), fontTag("vmtx"), fontTag("GSUB"), fontTag("GPOS"), fontTag("GDEF"),
    fontTag("VORG"), fontTag("kern"), fontTag("name"), fontTag("CFF "), fontTag("loca"), fontTag("glyf"),
    fontTag("hdmx"), fontTag("cvt "), fontTag("prep"), fontTag("fpgm"), fontTag("maxp"),
};

// Defaults in 2048ths of an em.
constexpr int32_t kDefaultAscender = 1481;
constexpr int32_t kDefaultDescender = -558;
constexpr int32_t kDefaultLineGap = 410;
constexpr ScriptOffsetMetrics kDefaultSubscript = {1229, 1331, 0, 154};
constexpr ScriptOffsetMetrics kDefaultSuperscript = {1229, 1331, 0, 717};
constexpr FontMetricPair kDefaultStrikeout = {537, 102};
constexpr FontMetricPair kDefaultUnderline = {-153, 102};
constexpr int32_t kDefaultXHeight = 897;
constexpr int32_t kDefaultCapHeight = 1333;

int32_t scaledDefault(int32_t unitsPerEm, int32_t value)
{
    return (Fixed11Mul(unitsPerEm * 2048, value) + 1024) >> 11;
}

class FaceBuilder
{
public:
    FaceBuilder(FontFace* face, EngineError* error) : face_(face), error_(error) {}

    FontTable* open(uint32_t tag)
    {
        FontSource* source = face_->source;
        return source->openTable(face_->allocator, error_, source, face_->faceIndex, tag);
    }

    void openSlot(FontFace::TableSlot slot) { face_->tables[slot] = open(kSlotTags[slot]); }

    // Metrics header ("hhea"/"vhea") plus its per-glyph table.
    FontTable* openMetrics(uint32_t headerTag, FontFace::TableSlot slot, AdvanceMetrics*& metrics)
    {
        FontTable* header = open(headerTag);
        if (!header)
            return nullptr;
        if (header->readUInt16(error_, 0) != 1) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 1);
            return header;
        }
        const uint32_t count = header->readUInt16(error_, 34);
        openSlot(slot);
        if (face_->tables[slot])
            metrics = AdvanceMetrics::create(face_->allocator, error_, face_->tables[slot], count);
        return header;
    }

    void readHead(FontTable* head, const FontKey* request)
    {
        if (!head || head->readUInt16(error_, 0) != 1) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 2);
            return;
        }
        face_->headFlags = int32_t(head->readUInt16(error_, 16));
        face_->unitsPerEmValue = int32_t(head->readUInt16(error_, 18));
        face_->box = {head->readInt16(error_, 36), head->readInt16(error_, 38), head->readInt16(error_, 40),
                      head->readInt16(error_, 42)};
        face_->macStyle = int32_t(head->readUInt16(error_, 44));
        face_->indexToLocFormatValue = head->readInt16(error_, 50);
        if (request) {
            face_->syntheticBoldFlag = request->bold && !(face_->macStyle & 1) ? 1 : 0;
            face_->syntheticItalicFlag = request->italic && !(face_->macStyle & 2) ? 1 : 0;
        }
    }

    void readMetrics(FontTable* hhea, FontTable* os2, FontTable* post)
    {
        const int32_t em = face_->unitsPerEmValue;
        auto scaled = [em](int32_t value) { return scaledDefault(em, value); };
        LineMetrics hheaLine{scaled(kDefaultAscender), scaled(kDefaultDescender), scaled(kDefaultLineGap)};
        if (hhea)
            hheaLine = {hhea->readInt16(error_, 4), hhea->readInt16(error_, 6), hhea->readInt16(error_, 8)};
        face_->hheaDescenderValue = hheaLine.descender;
        face_->line = hheaLine;
        if (os2) {
            const int32_t typoAscender = os2->readInt16(error_, 68);
            const int32_t typoDescender = os2->readInt16(error_, 70);
            if (typoAscender > typoDescender) {
                face_->line = {typoAscender, typoDescender, os2->readInt16(error_, 72)};
                if (typoDescender >= 1 && hhea && hheaLine.descender < 0)
                    face_->line.descender = -typoDescender;
            }
            const uint32_t contrast = os2->readUInt8(error_, 36);
            face_->highContrast = contrast >= 5 && contrast <= 9 ? 1 : 0;
            face_->subscript = {os2->readInt16(error_, 10), os2->readInt16(error_, 12), os2->readInt16(error_, 14),
                                os2->readInt16(error_, 16)};
            face_->superscript = {os2->readInt16(error_, 18), os2->readInt16(error_, 20),
                                  os2->readInt16(error_, 22), os2->readInt16(error_, 24)};
            face_->strikeout = {os2->readInt16(error_, 28), os2->readInt16(error_, 26)};
            face_->weightClassValue = int32_t(os2->readUInt16(error_, 4));
            if (os2->readUInt16(error_, 0) >= 2 && os2->length() >= 96) {
                face_->xHeight = os2->readInt16(error_, 86);
                face_->capHeight = os2->readInt16(error_, 88);
            }
        } else {
            face_->subscript = {scaled(kDefaultSubscript.xSize), scaled(kDefaultSubscript.ySize),
                                scaled(kDefaultSubscript.xOffset), scaled(kDefaultSubscript.yOffset)};
            face_->superscript = {scaled(kDefaultSuperscript.xSize), scaled(kDefaultSuperscript.ySize),
                                  scaled(kDefaultSuperscript.xOffset), scaled(kDefaultSuperscript.yOffset)};
            face_->strikeout = {scaled(kDefaultStrikeout.position), scaled(kDefaultStrikeout.size)};
            face_->weightClassValue = -1;
        }
        if (face_->xHeight < 1)
            face_->xHeight = scaled(kDefaultXHeight);
        if (face_->capHeight < 1)
            face_->capHeight = scaled(kDefaultCapHeight);
        if (post)
            face_->underline = {post->readInt16(error_, 8), post->readInt16(error_, 10)};
        else
            face_->underline = {scaled(kDefaultUnderline.position), scaled(kDefaultUnderline.size)};
    }

    void selectCharMap()
    {
        static constexpr uint16_t kPreferred[][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};
        FontTable* cmap = open(kSlotTags[FontFace::kCmap]);
        if (!cmap) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 3);
            return;
        }
        face_->charMap = CharMap::create(face_->allocator, error_, cmap);
        if (!face_->charMap) {
            FontTable::release(cmap);
            return;
        }
        face_->tables[FontFace::kCmap] = cmap;
        int32_t record = -1;
        for (const auto& pair : kPreferred) {
            record = face_->charMap->findEncoding(error_, pair[0], pair[1]);
            if (record >= 0) {
                face_->isSymbolFont = pair[0] == 3 && pair[1] == 0 ? 1 : 0;
                break;
            }
        }
        if (record >= 0)
            face_->charSubtable = CharMapSubtable::create(face_->charMap, error_, record);
        if (!face_->charSubtable) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 4);
            return;
        }
        const int32_t variations = face_->charMap->findEncoding(error_, 0, 5);
        if (variations >= 0)
            face_->variationMap = VariationSelectorMap::create(face_->charMap, error_, variations);
        for (uint32_t i = 0; i < 96; ++i)
            face_->directGlyphs[i] = static_cast<uint16_t>(face_->charSubtable->glyphFor(error_, 32 + i));
    }

    void openKern()
    {
        FontTable* kern = open(kSlotTags[FontFace::kKern]);
        if (kern && kern->length() == 0) {
            FontTable::release(kern);
            return;
        }
        face_->tables[FontFace::kKern] = kern;
        if (kern)
            face_->kernTable = KernTable::create(face_->allocator, error_, kern);
    }

    // A BASE coordinate for the baseline tag on one axis of the default script, or false.
    bool readBaseValue(FontTable* base, uint32_t baselineTag, bool vertical, int32_t& value)
    {
        if (base->readUInt16(error_, 0) != 1) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 5);
            return false;
        }
        const uint32_t axis = base->readUInt16(error_, vertical ? 6 : 4);
        if (!axis)
            return false;
        const uint32_t tagListAt = base->readUInt16(error_, axis);
        const uint32_t scriptListAt = base->readUInt16(error_, axis + 2);
        if (!tagListAt || !scriptListAt)
            return false;
        const uint32_t tagList = axis + tagListAt;
        const uint32_t tagCount = base->readUInt16(error_, tagList);
        uint32_t tagIndex = tagCount;
        for (uint32_t i = 0; i < tagCount && !hasEngineError(error_); ++i) {
            if (base->readUInt32(error_, tagList + 2 + 4 * i) == baselineTag) {
                tagIndex = i;
                break;
            }
        }
        if (tagIndex == tagCount)
            return false;
        const uint32_t scriptList = axis + scriptListAt;
        if (base->readUInt16(error_, scriptList) == 0)
            return false;
        // The default script takes the first record.
        const uint32_t scriptAt = base->readUInt16(error_, scriptList + 2 + 4);
        if (!scriptAt)
            return false;
        const uint32_t script = scriptList + scriptAt;
        const uint32_t valuesAt = base->readUInt16(error_, script);
        if (!valuesAt)
            return false;
        const uint32_t values = script + valuesAt;
        if (tagIndex >= base->readUInt16(error_, values + 2))
            return false;
        const uint32_t coordAt = base->readUInt16(error_, values + 4 + 2 * tagIndex);
        if (!coordAt) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 6);
            return false;
        }
        const uint32_t format = base->readUInt16(error_, values + coordAt);
        if (format < 1 || format > 3) {
            setEngineError(error_, ErrorKind::badFontData, kFaceModule, 7);
            value = 0;
            return true;
        }
        value = base->readInt16(error_, values + coordAt + 2);
        return !hasEngineError(error_);
    }

    void computeBaselines()
    {
        FontTable* base = open(fontTag("BASE"));
        for (int vertical = 0; vertical < 2; ++vertical) {
            int32_t* row = face_->baselines[vertical];
            int32_t value = 0;
            int32_t roman = vertical ? -face_->line.descender : 0;
            if (base && readBaseValue(base, fontTag("romn"), vertical, value))
                roman = value;
            const int32_t ascent = face_->line.ascender + roman;
            const int32_t descent = face_->line.descender + roman;
            int32_t top = ascent;
            if (base && readBaseValue(base, fontTag("idtp"), vertical, value))
                top = value;
            else if (base && readBaseValue(base, fontTag("ideo"), vertical, value))
                top = value + face_->unitsPerEmValue;
            int32_t bottom = descent;
            if (base && readBaseValue(base, fontTag("ideo"), vertical, value))
                bottom = value;
            row[FontFace::kRoman] = roman;
            row[FontFace::kAscent] = ascent;
            row[FontFace::kDescent] = descent;
            row[FontFace::kIdeographicTop] = top;
            row[FontFace::kIdeographicBottom] = bottom;
            row[FontFace::kIdeographicCentre] = (bottom + top) / 2;
        }
        FontTable::release(base);
    }

    void openOutlines()
    {
        FontSource* source = face_->source;
        const bool trueType = !hasEngineError(error_) &&
                              source->hasTable(error_, source, face_->faceIndex, fontTag("loca")) &&
                              source->hasTable(error_, source, face_->faceIndex, fontTag("glyf"));
        if (!trueType) {
            openSlot(FontFace::kCff);
            return;
        }
        for (auto slot : {FontFace::kLoca, FontFace::kGlyf, FontFace::kCvt, FontFace::kPrep, FontFace::kFpgm,
                          FontFace::kMaxp})
            openSlot(slot);
        if (face_->tables[FontFace::kLoca] && face_->tables[FontFace::kGlyf])
            face_->glyphLocations = GlyphLocations::create(face_->allocator, error_, face_->tables[FontFace::kLoca],
                                                           face_->tables[FontFace::kGlyf]);
    }

private:
    FontFace* face_;
    EngineError* error_;
};

} // namespace

FontFace* FontFace::create(EngineAllocator* allocator, EngineError* error, FontSource* source, uint32_t faceIndex)
{
    return createWithStyle(allocator, error, source, faceIndex, nullptr);
}

FontFace* FontFace::createWithStyle(EngineAllocator* allocator, EngineError* error, FontSource* source,
                                    uint32_t faceIndex, const FontKey* request)
{
    if (!source || !source->openTable) {
        setEngineError(error, ErrorKind::invalidArgument, kFaceModule, 10);
        return nullptr;
    }
    auto* face = allocateRecord<FontFace>(allocator);
    if (!face) {
        setEngineError(error, ErrorKind::outOfMemory, kFaceModule, 11);
        return nullptr;
    }
    face->allocator = allocator;
    face->source = source;
    face->faceIndex = faceIndex;
    face->vornkitBuilt = -1;
    FaceBuilder builder(face, error);
    FontTable* hhea = builder.openMetrics(fontTag("hhea"), kHmtx, face->horizontalMetrics);
    FontTable* vhea = builder.openMetrics(fontTag("vhea"), kVmtx, face->verticalMetrics);
    FontTable* head = builder.open(fontTag("head"));
    FontTable* os2 = builder.open(fontTag("OS/2"));
    FontTable* post = builder.open(fontTag("post"));
    builder.readHead(head, request);
    if (!hasEngineError(error))
        builder.readMetrics(hhea, os2, post);
    FontTable::release(head);
    FontTable::release(os2);
    FontTable::release(post);
    if (!hasEngineError(error))
        builder.selectCharMap();
    if (!hasEngineError(error)) {
        builder.openKern();
        builder.openSlot(kGdef);
        builder.computeBaselines();
        builder.openOutlines();
        for (auto slot : {kGsub, kGpos, kVorg, kName, kHdmx})
            builder.openSlot(slot);
    }
    FontTable::release(hhea);
    FontTable::release(vhea);
    if (hasEngineError(error)) {
        destroy(face);
        return nullptr;
    }
    return face;
}

void FontFace::destroy(FontFace* face)
{
    if (!face)
        return;
    if (face->userDataRelease)
        face->userDataRelease(face->userDataValue);
    GlyphLocations::destroy(face->glyphLocations);
    VariationSelectorMap::destroy(face->variationMap);
    CharMapSubtable::destroy(face->charSubtable);
    if (face->charMap) {
        // The map owns the cmap reader.
        face->tables[kCmap] = nullptr;
        CharMap::destroy(face->charMap);
    }
    AdvanceMetrics::destroy(face->horizontalMetrics);
    AdvanceMetrics::destroy(face->verticalMetrics);
    KernTable::destroy(face->kernTable);
    for (FontTable* table : face->tables)
        FontTable::release(table);
    face->allocator->free(face->allocator, face);
}

void FontFace::setUserData(void* data, void (*release)(void* data))
{
    if (userDataRelease)
        userDataRelease(userDataValue);
    userDataValue = data;
    userDataRelease = release;
}

void FontFace::purgeTableData()
{
    for (FontTable* table : tables) {
        if (table)
            table->discardData();
    }
    source->releaseCachedTables(source);
}

bool FontFace::isSystemFont() const
{
    return source->kind == FontSource::kSystem;
}

int32_t FontFace::unitsPerEm(EngineError*, const FontFace* face)
{
    return face ? face->unitsPerEmValue : 0;
}

int32_t FontFace::baseline(EngineError* error, uint32_t index, bool vertical) const
{
    if (index > 5) {
        setEngineError(error, ErrorKind::invalidArgument, kFaceModule, 12);
        return 0;
    }
    return baselines[vertical ? 1 : 0][index];
}

FontBox FontFace::emBox() const
{
    return {baselines[1][kIdeographicBottom], baselines[0][kIdeographicBottom], baselines[1][kIdeographicTop],
            baselines[0][kIdeographicTop]};
}

int32_t FontFace::syntheticBoldHeight() const
{
    return syntheticBoldFlag ? unitsPerEmValue * 3 / 100 : 0;
}

int32_t FontFace::syntheticBoldWidth() const
{
    if (!syntheticBoldFlag)
        return 0;
    return unitsPerEmValue * (highContrast ? 1 : 2) / 100;
}

uint32_t FontFace::glyphForChar(EngineError* error, uint32_t code)
{
    if (code >= 32 && code <= 127)
        return directGlyphs[code - 32];
    return charSubtable ? charSubtable->glyphFor(error, code) : 0;
}

uint32_t FontFace::symbolCharCode(EngineError* error, int32_t code)
{
    if (!charSubtable || code < 0 || code > 255 || glyphForChar(error, uint32_t(code)))
        return uint32_t(code);
    for (uint32_t high : {0xF000u, 0xF100u, 0xF200u}) {
        if (charSubtable->glyphFor(error, uint32_t(code) | high))
            return uint32_t(code) | high;
    }
    return uint32_t(code);
}

uint32_t FontFace::variantGlyph(EngineError* error, uint32_t code, uint32_t selector)
{
    return variationMap ? variationMap->glyphFor(error, charSubtable, code, selector) : 0;
}

uint32_t FontFace::advanceWidth(EngineError* error, uint32_t glyph)
{
    return horizontalMetrics ? horizontalMetrics->advance(error, glyph) : 0;
}

int32_t FontFace::leftSideBearing(EngineError* error, uint32_t glyph)
{
    return horizontalMetrics ? horizontalMetrics->sideBearing(error, glyph) : 0;
}

uint32_t FontFace::advanceHeight(EngineError* error, uint32_t glyph)
{
    return verticalMetrics ? verticalMetrics->advance(error, glyph) : uint32_t(unitsPerEmValue);
}

int32_t FontFace::topSideBearing(EngineError* error, uint32_t glyph)
{
    return verticalMetrics ? verticalMetrics->sideBearing(error, glyph) : 0;
}

int32_t FontFace::verticalOriginY(EngineError* error, uint32_t glyph)
{
    if (FontTable* vorg = tables[kVorg]) {
        if (vorg->readUInt16(error, 0) != 1)
            setEngineError(error, ErrorKind::badFontData, kFaceModule, 13);
        // The search stops only on its own failed reads: a bad version recorded above, or an
        // error the caller brought in, must not hide a listed origin.
        EngineError lookup = 0;
        const int32_t fallback = vorg->readInt16(&lookup, 4);
        int64_t lo = 0, hi = int64_t(vorg->readUInt16(&lookup, 6)) - 1;
        int32_t origin = fallback;
        while (lo <= hi && !hasEngineError(&lookup)) {
            const int64_t mid = (lo + hi) / 2;
            const uint32_t at = 8 + 4 * uint32_t(mid);
            const uint32_t listed = vorg->readUInt16(&lookup, at);
            if (glyph < listed) {
                hi = mid - 1;
            } else if (glyph > listed) {
                lo = mid + 1;
            } else {
                origin = vorg->readInt16(&lookup, at + 2);
                break;
            }
        }
        setEngineError(error, lookup);
        return origin;
    }
    if (verticalMetrics && glyphLocations)
        return glyphLocations->glyphBounds(error, indexToLocFormatValue != 0, glyph).yMax +
               topSideBearing(error, glyph);
    return baselines[0][kIdeographicTop];
}

uint32_t FontFace::pixelAdvance(EngineError* error, uint32_t glyph, uint32_t ppem)
{
    if (FontTable* hdmx = tables[kHdmx]) {
        EngineError dropped = 0;
        const int32_t count = hdmx->readInt16(&dropped, 2);
        const uint32_t recordSize = hdmx->readUInt32(&dropped, 4);
        if (hdmx->readUInt16(&dropped, 0) == 0 && count > 0 && recordSize >= 2 && glyph < recordSize - 2) {
            int32_t lo = 0, hi = count - 1;
            while (lo <= hi && !hasEngineError(&dropped)) {
                const int32_t mid = (lo + hi) / 2;
                const uint32_t at = 8 + recordSize * uint32_t(mid);
                const uint32_t size = hdmx->readUInt8(&dropped, at);
                if (ppem < size)
                    hi = mid - 1;
                else if (ppem > size)
                    lo = mid + 1;
                else {
                    const uint32_t width = hdmx->readUInt8(&dropped, at + 2 + glyph);
                    if (!hasEngineError(&dropped))
                        return width;
                    break;
                }
            }
        }
    }
    // In 64 bits: a saturated quotient (units per em 0, a huge size) must not overflow the rounding.
    const int32_t advance = int32_t(advanceWidth(error, glyph));
    const int32_t size = ppem > 0xFFFF ? 0x7FFFFFFF : int32_t(ppem) * 2048;
    return uint32_t((int64_t{FixedMulDiv(advance * 2048, size, unitsPerEmValue * 2048)} + 1024) >> 11);
}

void FontFace::kerning(EngineError* error, uint32_t left, uint32_t right, int32_t* x, int32_t* y)
{
    if (!kernTable) {
        *x = 0;
        *y = 0;
        return;
    }
    kernTable->pairKerning(error, left, right, x, y);
}

} // namespace fonts
