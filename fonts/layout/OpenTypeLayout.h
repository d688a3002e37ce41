#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct ElementArray;
struct FontFace;

// Decides per match whether a lookup may change the matched elements: positions of the matched
// elements (ascending) and the indices of the requested features that selected the lookup.
struct LayoutFilter
{
    int (*mayApply)(void* context, ElementArray* array, const uint32_t* positions, uint32_t count,
                    const uint32_t* featureIndices, uint32_t featureCount);
    void* context;
};

// Applies the "GSUB" and "GPOS" tables of a face to the glyphs of an element array: features
// select lookups, which run in lookup-list order over the range.
class OpenTypeLayout
{
public:
    static constexpr uint32_t kGsub = 0x47535542;
    static constexpr uint32_t kGpos = 0x47504F53;

    // Returns the new range end; errors go to the array's error cell. filter may be null.
    static uint32_t applyLayoutFeatures(FontFace* face, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
                                        const uint32_t* featureTags, uint32_t featureCount, ElementArray* array,
                                        uint32_t contextStart, uint32_t contextEnd, uint32_t rangeStart,
                                        uint32_t rangeEnd, const LayoutFilter* filter);
    static bool hasLayoutFeatures(FontFace* face, EngineError* error, uint32_t tableTag, uint32_t scriptTag,
                                  uint32_t languageTag, const uint32_t* featureTags, uint32_t featureCount);
    static bool hasLayoutScript(EngineError* error, FontFace* face, bool gsub, uint32_t scriptTag);
    // Caret count of a ligature glyph (values written only when they all fit); -1 after an error.
    static int32_t ligatureCarets(EngineError* error, FontFace* face, uint32_t glyph, int32_t* values,
                                  uint32_t capacity);
};

} // namespace fonts
