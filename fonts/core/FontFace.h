#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct AdvanceMetrics;
struct CharMap;
struct CharMapSubtable;
struct EngineAllocator;
struct FontKey;
struct FontSource;
struct FontTable;
struct GlyphBounds;
struct GlyphLocations;
struct KernTable;
struct VariationSelectorMap;

struct FontMetricPair
{
    int32_t position;
    int32_t size;
};

struct ScriptOffsetMetrics
{
    int32_t xSize, ySize, xOffset, yOffset;
};

struct LineMetrics
{
    int32_t ascender, descender, lineGap;
};

struct FontBox
{
    int32_t xMin, yMin, xMax, yMax;
};

// Called with each family name of a face; returns 1 for more, 0 to stop.
using FamilyNameCallback = int (*)(void* context, const uint16_t* units, uint32_t count, int bold, int italic);

// One opened face of a font: its tables, font-wide metrics, baselines and character map.
struct FontFace
{
    enum Baseline : uint32_t {
        kIdeographicTop = 0,
        kIdeographicCentre = 1,
        kIdeographicBottom = 2,
        kRoman = 3,
        kAscent = 4,
        kDescent = 5,
    };
    enum TableSlot : uint32_t {
        kCmap,
        kHmtx,
        kVmtx,
        kGsub,
        kGpos,
        kGdef,
        kVorg,
        kKern,
        kName,
        kCff,
        kLoca,
        kGlyf,
        kHdmx,
        kCvt,
        kPrep,
        kFpgm,
        kMaxp,
        kTableSlotCount,
    };

    EngineAllocator* allocator;
    FontSource* source; // not owned
    uint32_t faceIndex;
    int32_t syntheticBoldFlag;
    int32_t syntheticItalicFlag;
    void* userDataValue;
    void (*userDataRelease)(void* data);
    CharMap* charMap;
    CharMapSubtable* charSubtable;
    VariationSelectorMap* variationMap;
    uint16_t directGlyphs[96];
    int32_t isSymbolFont;
    AdvanceMetrics* horizontalMetrics;
    AdvanceMetrics* verticalMetrics;
    KernTable* kernTable;
    GlyphLocations* glyphLocations;
    void* glyphClassCache; // built by the layout tables
    FontTable* tables[kTableSlotCount];
    int32_t headFlags;
    int32_t unitsPerEmValue;
    FontBox box;
    int32_t macStyle;
    int32_t indexToLocFormatValue;
    LineMetrics line;
    ScriptOffsetMetrics subscript;
    ScriptOffsetMetrics superscript;
    FontMetricPair underline;
    FontMetricPair strikeout;
    int32_t xHeight;
    int32_t capHeight;
    int32_t highContrast;
    int32_t hheaDescenderValue;
    int32_t weightClassValue;
    int32_t vornkitBuilt; // -1 until first asked
    int32_t baselines[2][6];

    static FontFace* create(EngineAllocator* allocator, EngineError* error, FontSource* source, uint32_t faceIndex);
    // Only the request's bold and italic flags are read.
    static FontFace* createWithStyle(EngineAllocator* allocator, EngineError* error, FontSource* source,
                                     uint32_t faceIndex, const FontKey* request);
    static void destroy(FontFace* face);

    void setUserData(void* data, void (*release)(void* data));
    void* userData() const { return userDataValue; }
    // Readers drop their fetched bytes (except those with mapped blocks); they fetch again on use.
    void purgeTableData();

    bool isSystemFont() const;
    bool hasCffOutlines() const { return tables[kCff] != nullptr; }
    static int32_t unitsPerEm(EngineError* error, const FontFace* face);
    FontBox boundingBox() const { return box; }
    LineMetrics lineMetrics() const { return line; }
    ScriptOffsetMetrics subscriptMetrics() const { return subscript; }
    ScriptOffsetMetrics superscriptMetrics() const { return superscript; }
    FontMetricPair underlineMetrics() const { return underline; }
    FontMetricPair strikeoutMetrics() const { return strikeout; }
    int32_t baseline(EngineError* error, uint32_t index, bool vertical) const;
    // Vertical bottom, horizontal bottom, vertical top, horizontal top.
    FontBox emBox() const;
    int32_t indexToLocFormat() const { return indexToLocFormatValue; }
    bool integerPpemFlag() const { return (headFlags & 8) != 0; }
    int32_t hheaDescender() const { return hheaDescenderValue; }
    int32_t weightClass() const { return weightClassValue; }
    bool syntheticBold() const { return syntheticBoldFlag != 0; }
    bool syntheticItalic() const { return syntheticItalicFlag != 0; }
    int32_t syntheticBoldHeight() const;
    int32_t syntheticBoldWidth() const;
    bool hasGlyphSubstitutions() const { return tables[kGsub] != nullptr; }
    bool hasGlyphPositioning() const { return tables[kGpos] != nullptr; }
    bool hasKerning() const { return tables[kKern] != nullptr; }
    bool hasVerticalMetrics() const { return tables[kVmtx] != nullptr; }
    FontTable* table(TableSlot slot) const { return tables[slot]; }

    // Character map.
    uint32_t glyphForChar(EngineError* error, uint32_t code);
    uint32_t symbolCharCode(EngineError* error, int32_t code);
    uint32_t variantGlyph(EngineError* error, uint32_t code, uint32_t selector);

    // Per-glyph metrics and kerning, in font units.
    uint32_t advanceWidth(EngineError* error, uint32_t glyph);
    int32_t leftSideBearing(EngineError* error, uint32_t glyph);
    uint32_t advanceHeight(EngineError* error, uint32_t glyph);
    int32_t topSideBearing(EngineError* error, uint32_t glyph);
    int32_t verticalOriginY(EngineError* error, uint32_t glyph);
    uint32_t pixelAdvance(EngineError* error, uint32_t glyph, uint32_t ppem);
    void kerning(EngineError* error, uint32_t left, uint32_t right, int32_t* x, int32_t* y);

    // Names.
    int familyNames(EngineError* error, FamilyNameCallback callback, void* context);
    bool isVornkitBuilt();
};

} // namespace fonts
