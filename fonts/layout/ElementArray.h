#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FallbackFontRegistry;
struct FontFace;

// Per-element values that nearly every element leaves at their defaults: elements share one
// read-only default record until their first write.
struct ElementExtras
{
    uint64_t baselineWord; // bits 0-31 negated baseline shift, 32-39 alignment, 40-47 dominant baseline
    struct ElementArray* spliceOriginals;
    int32_t spliceDelta;
    int32_t trackingLeft, trackingRight;
    int32_t baselineOffset;
    uint32_t* componentBoundaries;
    uint16_t markComponent, componentCount;
    int32_t xOffset, yOffset, yAdvance;
    int32_t originOffset;
    int32_t spacingBefore;
    uint16_t eastAsianSelectors;
};

struct LayoutElement
{
    uint32_t code; // code point while unmapped, glyph id after
    uint32_t flags;
    uint8_t clientArea[32];
    ElementExtras* extras;
    Fixed11 advance;
    int32_t trailingExtent;
    Fixed11 fontSize;
    int32_t spacingAfter;
    void* object; // text kinds: the locale
    void* font;   // text kinds: the FontFace
    FallbackFontRegistry* fallbackList;
    uint32_t attributes;
};

// Bits 0-27 text offset, 29 cluster, 30 word, 31 atom boundary; 32-35 ligature permissions,
// 36-37 break, 38 line end, 39-40 kerning, 41 attached.
using JointWord = uint64_t;

using CodePointDecoder = int32_t (*)(const uint16_t* text, int32_t* position, int32_t end);

// The working store of the layout engine for one paragraph: elements and the joints between
// them. Every mutating operation does nothing while the error cell holds an error.
struct ElementArray
{
    enum Kind : uint32_t {
        kUnmapped = 0,
        kGlyph = 1,
        kTextGlyph = 2,
        kSpaceGlyph = 3,
        kEmbeddedRun = 4,
        kEmbeddingStart = 5,
        kEmbeddingEnd = 6,
        kGraphic = 7,
    };
    static constexpr uint32_t kKindMask = 7;
    static constexpr uint32_t kInvisible = 1u << 28;
    static constexpr uint32_t kControl = 1u << 29;
    static constexpr uint32_t kFallbackFont = 1u << 30;
    static constexpr JointWord kClusterBoundary = 1u << 29;
    static constexpr JointWord kWordBoundary = 1u << 30;
    static constexpr JointWord kAtomBoundary = 1u << 31;
    static constexpr JointWord kDefaultJoint = JointWord{0x103} << 32;
    // No text offset or boundaries, every ligature allowed, no break, kerning on.
    static constexpr JointWord kInsertedJoint = JointWord{0x9F} << 32;
    static constexpr uint32_t kScriptNone = 127;

    EngineError error;
    EngineAllocator* allocator;
    uint32_t count;
    uint32_t capacity;
    LayoutElement* elements;
    JointWord* joints; // count + 1: joint i is the boundary before element i
    int32_t paragraphLevel;
    int32_t hasEmbeddings;
    uint32_t boundaryCount;
    JointWord* boundaries;
    int32_t hasTracking;
    int32_t lastSplice;

    static ElementArray* create(EngineAllocator* allocator, EngineError* errorOut, int32_t paragraphLevel);
    static void destroy(ElementArray* array);
    static const ElementExtras* defaultExtras();

    void reserve(uint32_t n);
    void appendText(const uint16_t* text, int32_t start, int32_t end, CodePointDecoder decoder, uint32_t textOffset);
    void releaseExtras(uint32_t i, bool deep);
    // The element's own extras record, made from the default on first need; null on failure.
    ElementExtras* makeExtrasPrivate(uint32_t i);

    uint32_t kind(uint32_t i) const { return elements[i].flags & kKindMask; }
    void setKind(uint32_t i, uint32_t value) { elements[i].flags = (elements[i].flags & ~kKindMask) | value; }
    FontFace* face(uint32_t i) const { return static_cast<FontFace*>(elements[i].font); }
    uint32_t scriptCode(uint32_t i) const { return (elements[i].attributes >> 12) & 0x7F; }
    void setScriptCode(uint32_t i, uint32_t script);
    void setPositions(uint32_t i, int32_t xOffset, int32_t yOffset, Fixed11 advance, int32_t yAdvance);
    void setExtent(uint32_t i, int32_t originOffset, int32_t trailingExtent);
    void setTracking(uint32_t i, int32_t left, int32_t right);

    // Element i takes codes[0]; n - 1 copies of it follow with the other codes.
    void expand(uint32_t i, const uint32_t* codes, uint32_t n);
    // Elements [first, end) become one glyph at first.
    void ligate(uint32_t first, uint32_t end, uint32_t glyph);
    void remove(uint32_t i);

    uint32_t clusterStart(uint32_t i) const;
    uint32_t clusterEnd(uint32_t first, uint32_t end) const;

private:
    bool fail(ErrorKind kind, uint32_t site);
    bool insertSlots(uint32_t at, uint32_t n);
    void buildComponentBoundaries(uint32_t first, uint32_t end);
};

} // namespace fonts
