#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct AttributeMasks;
struct ElementArray;
struct FallbackFontRegistry;
struct FontFace;

// Which elements a feature may change: a predicate over the matched elements or joints, its
// parameter, and the attribute row (of ElementArray::testAttribute) and value that must occur in a
// sub-run for the feature to be asked for at all (attribute 0: always asked for).
struct FeatureRecord
{
    enum Predicate : uint8_t {
        none,
        caseForm,
        titlingForm,
        caseStyleIs,
        verticalForm,
        digitCaseIs,
        digitWidthIs,
        slashedZero,
        variantSetIs,
        widthVariantIs,
        kanaForm,
        proportionalAlternates,
        proportionalKana,
        italicForm,
        ligatureAllowed,
        kerningAllowed,
        shapingClassIs,
        // Syllable predicates of the Indic shaper.
        consonantsJoined,
        rephForming,
        innerJointsExplicit,
        preBaseForms,
        belowBaseForms,
        // Below-base forms whose inner joints are all 3: "blwf" for fonts of the old script tags.
        belowBaseFormsExplicit,
        aboveBaseMatras,
        postBaseForms,
        innerJointsJoining,
        startsWord,
    };
    uint8_t predicate;
    uint8_t parameter;
    uint8_t attribute;
    uint8_t value;
};

// Feature tags with their records, in the order they are asked for.
struct FeatureList
{
    const uint32_t* tags;
    const FeatureRecord* records;
    uint32_t count;
};

// The script shapers' common entry points and the shaping driver: runs of one script and level
// are prepared, mapped to glyphs, shaped per face and size, and scaled to layout units.
class Shaper
{
public:
    static uint32_t shapeRuns(ElementArray* array, uint32_t first, uint32_t end, FallbackFontRegistry* registry,
                              Fixed11 pixelSizeBase);
    static Fixed11 sumAdvances(const ElementArray* array, uint32_t first, uint32_t end);
    static void glyphMetrics(ElementArray* array, uint32_t first, uint32_t end, FontFace* face, Fixed11 pixelSizeBase);

    static uint32_t prepareDefault(ElementArray* array, uint32_t first, uint32_t end, uint32_t zwjPermissions,
                                   uint32_t zwnjPermissions);
    // True when element i merged into the element before it.
    static bool absorbControl(ElementArray* array, uint32_t i);
    static void zeroMarkAdvances(ElementArray* array, uint32_t first, uint32_t end);

    // The general features and the script's own, GSUB then metrics, kern table and GPOS.
    static uint32_t applyFeatures(ElementArray* array, uint32_t first, uint32_t end, Fixed11 pixelSizeBase,
                                  uint32_t scriptTag, const FeatureList& extraGsub, const FeatureList& extraGpos);
    // One application of a feature list through the feature filter; returns the new end.
    static uint32_t applyFeatureList(ElementArray* array, uint32_t first, uint32_t end, FontFace* face,
                                     uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                                     const FeatureList& list);
    // Copies the list, zeroing the tags whose attribute value no element carries.
    static void buildFeatureList(const AttributeMasks& masks, uint32_t* tagsOut, uint32_t tagsCapacity,
                                 FeatureRecord* recordsOut, uint32_t recordsCapacity, const uint32_t* tags,
                                 const FeatureRecord* records, uint32_t count);
    static uint32_t scriptTag(uint32_t scriptCode);
    // Tab and the line and paragraph separators: shaped as spaces.
    static bool isSeparatorCode(uint32_t c)
    {
        return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
    }
    static uint32_t languageTag(const ElementArray* array, uint32_t i);
    static bool recordAccepts(const ElementArray* array, const FeatureRecord& record, const uint32_t* positions,
                              uint32_t count);
};

} // namespace fonts
