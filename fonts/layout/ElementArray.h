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

// One bit per attribute value present in a range; read through ElementArray::testAttribute.
struct AttributeMasks
{
    uint32_t words[2];
};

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

    // Element flags, written in place.
    uint32_t kind(uint32_t i) const { return elements[i].flags & kKindMask; }
    // Unmapped characters, glyphs and space glyphs.
    bool isText(uint32_t i) const { return kind(i) <= kSpaceGlyph; }
    void setKind(uint32_t i, uint32_t value) { elements[i].flags = (elements[i].flags & ~kKindMask) | value; }
    uint32_t elementParagraphLevel(uint32_t i) const { return field(elements[i].flags, 3, 6); }
    void setElementParagraphLevel(uint32_t i, uint32_t level) { setField(elements[i].flags, 3, 6, level); }
    uint32_t bidiLevel(uint32_t i) const { return field(elements[i].flags, 9, 6); }
    void setBidiLevel(uint32_t i, uint32_t level) { setField(elements[i].flags, 9, 6, level); }
    bool isTrailing(uint32_t i) const { return field(elements[i].flags, 15, 1); }
    void setTrailing(uint32_t i, bool on) { setField(elements[i].flags, 15, 1, on); }
    // Trailing white space of a line takes the paragraph level.
    uint32_t effectiveLevel(uint32_t i) const { return isTrailing(i) ? elementParagraphLevel(i) : bidiLevel(i); }
    uint32_t decimalTabSide(uint32_t i) const { return field(elements[i].flags, 16, 2); }
    void setDecimalTabSide(uint32_t i, uint32_t side) { setField(elements[i].flags, 16, 2, side); }
    uint32_t rotation(uint32_t i) const { return field(elements[i].flags, 18, 3); }
    void setRotation(uint32_t i, uint32_t code) { setField(elements[i].flags, 18, 3, code); }
    uint32_t justificationClass(uint32_t i) const { return field(elements[i].flags, 21, 7); }
    void setJustificationClass(uint32_t i, uint32_t value) { setField(elements[i].flags, 21, 7, value); }
    bool isInvisible(uint32_t i) const { return field(elements[i].flags, 28, 1); }
    void setInvisible(uint32_t i, bool on) { setField(elements[i].flags, 28, 1, on); }
    bool isControl(uint32_t i) const { return field(elements[i].flags, 29, 1); }
    void setControl(uint32_t i, bool on) { setField(elements[i].flags, 29, 1, on); }
    bool usesFallbackFont(uint32_t i) const { return field(elements[i].flags, 30, 1); }
    void setUsesFallbackFont(uint32_t i, bool on) { setField(elements[i].flags, 30, 1, on); }

    // Element attributes, written in place.
    uint32_t punctuationClass(uint32_t i) const { return field(elements[i].attributes, 0, 2); }
    void setPunctuationClass(uint32_t i, uint32_t value) { setField(elements[i].attributes, 0, 2, value); }
    uint32_t caseStyle(uint32_t i) const { return field(elements[i].attributes, 2, 3); }
    void setCaseStyle(uint32_t i, uint32_t value) { setField(elements[i].attributes, 2, 3, value); }
    bool titling(uint32_t i) const { return field(elements[i].attributes, 5, 1); }
    void setTitling(uint32_t i, bool on) { setField(elements[i].attributes, 5, 1, on); }
    uint32_t digitCase(uint32_t i) const { return field(elements[i].attributes, 6, 2); }
    void setDigitCase(uint32_t i, uint32_t value) { setField(elements[i].attributes, 6, 2, value); }
    uint32_t digitWidth(uint32_t i) const { return field(elements[i].attributes, 8, 2); }
    void setDigitWidth(uint32_t i, uint32_t value) { setField(elements[i].attributes, 8, 2, value); }
    bool slashedZero(uint32_t i) const { return field(elements[i].attributes, 10, 1); }
    void setSlashedZero(uint32_t i, bool on) { setField(elements[i].attributes, 10, 1, on); }
    bool defaultPosition(uint32_t i) const { return field(elements[i].attributes, 11, 1); }
    void setDefaultPosition(uint32_t i, bool on) { setField(elements[i].attributes, 11, 1, on); }
    uint32_t scriptCode(uint32_t i) const { return field(elements[i].attributes, 12, 7); }
    void setScriptCode(uint32_t i, uint32_t script) { setField(elements[i].attributes, 12, 7, script); }
    uint32_t shapingClass(uint32_t i) const { return field(elements[i].attributes, 19, 8); }
    void setShapingClass(uint32_t i, uint32_t value) { setField(elements[i].attributes, 19, 8, value); }

    // Plain element fields.
    uint32_t code(uint32_t i) const { return elements[i].code; }
    void setCode(uint32_t i, uint32_t value) { elements[i].code = value; }
    Fixed11 advance(uint32_t i) const { return elements[i].advance; }
    void setAdvance(uint32_t i, Fixed11 value) { elements[i].advance = value; }
    int32_t trailingExtent(uint32_t i) const { return elements[i].trailingExtent; }
    Fixed11 fontSize(uint32_t i) const { return elements[i].fontSize; }
    void setFontSize(uint32_t i, Fixed11 value) { elements[i].fontSize = value; }
    int32_t spacingAfter(uint32_t i) const { return elements[i].spacingAfter; }
    void setSpacingAfter(uint32_t i, int32_t value) { elements[i].spacingAfter = value; }
    void* object(uint32_t i) const { return elements[i].object; }
    void setObject(uint32_t i, void* value) { elements[i].object = value; }
    FontFace* face(uint32_t i) const { return static_cast<FontFace*>(elements[i].font); }
    void setFace(uint32_t i, FontFace* value) { elements[i].font = value; }
    FallbackFontRegistry* fallbackList(uint32_t i) const { return elements[i].fallbackList; }
    void setFallbackList(uint32_t i, FallbackFontRegistry* value) { elements[i].fallbackList = value; }
    ElementArray* embeddedRun(uint32_t i) const { return static_cast<ElementArray*>(elements[i].object); }
    // The graphic box {x0, x1, y0, y1} and the embedded run's placement record (eight values, the
    // last two its vertical extents) are made on first write; null until then.
    const Fixed11* graphicBox(uint32_t i) const { return static_cast<const Fixed11*>(elements[i].object); }
    void setGraphicBox(uint32_t i, Fixed11 x0, Fixed11 x1, Fixed11 y0, Fixed11 y1);
    const int32_t* placement(uint32_t i) const { return static_cast<const int32_t*>(elements[i].font); }
    void setPlacement(uint32_t i, const int32_t values[8]);

    // Joint fields (joint index), written in place.
    uint32_t textOffset(uint32_t j) const { return uint32_t(joints[j] & 0x0FFFFFFF); }
    void setTextOffset(uint32_t j, uint32_t offset) { setJointField(j, 0, 28, offset); }
    bool hasBoundary(uint32_t j, JointWord boundary) const { return joints[j] & boundary; }
    void setBoundary(uint32_t j, JointWord boundary, bool on)
    {
        joints[j] = on ? joints[j] | boundary : joints[j] & ~boundary;
    }
    uint32_t ligaturePermissions(uint32_t j) const { return uint32_t(joints[j] >> 32) & 0xF; }
    void setLigaturePermissions(uint32_t j, uint32_t value) { setJointField(j, 32, 4, value); }
    uint32_t breakOpportunity(uint32_t j) const { return uint32_t(joints[j] >> 36) & 3; }
    void setBreakOpportunity(uint32_t j, uint32_t value) { setJointField(j, 36, 2, value); }
    bool isLineEnd(uint32_t j) const { return (joints[j] >> 38) & 1; }
    void setLineEnd(uint32_t j, bool on) { setJointField(j, 38, 1, on); }
    uint32_t kerning(uint32_t j) const { return uint32_t(joints[j] >> 39) & 3; }
    void setKerning(uint32_t j, uint32_t value) { setJointField(j, 39, 2, value); }
    bool isAttached(uint32_t j) const { return (joints[j] >> 41) & 1; }
    void setAttached(uint32_t j, bool on) { setJointField(j, 41, 1, on); }

    // Extras fields; setters copy on write and allocate nothing when the value is already there.
    Fixed11 baselineShift(uint32_t i) const { return -int32_t(uint32_t(elements[i].extras->baselineWord)); }
    void setBaselineShift(uint32_t i, Fixed11 shift);
    uint32_t alignmentBaseline(uint32_t i) const { return uint32_t(elements[i].extras->baselineWord >> 32) & 0xFF; }
    void setAlignmentBaseline(uint32_t i, uint32_t index);
    uint32_t dominantBaseline(uint32_t i) const { return uint32_t(elements[i].extras->baselineWord >> 40) & 0xFF; }
    void setDominantBaseline(uint32_t i, uint32_t index);
    ElementArray* spliceOriginals(uint32_t i) const { return elements[i].extras->spliceOriginals; }
    int32_t spliceDelta(uint32_t i) const { return elements[i].extras->spliceDelta; }
    int32_t trackingLeft(uint32_t i) const { return elements[i].extras->trackingLeft; }
    int32_t trackingRight(uint32_t i) const { return elements[i].extras->trackingRight; }
    void setTracking(uint32_t i, int32_t left, int32_t right);
    int32_t baselineOffset(uint32_t i) const { return elements[i].extras->baselineOffset; }
    void setBaselineOffset(uint32_t i, int32_t value);
    const uint32_t* componentBoundaries(uint32_t i) const { return elements[i].extras->componentBoundaries; }
    uint32_t markComponent(uint32_t i) const { return elements[i].extras->markComponent; }
    void setMarkComponent(uint32_t i, uint32_t value);
    uint32_t componentCount(uint32_t i) const { return elements[i].extras->componentCount; }
    void setComponentCount(uint32_t i, uint32_t value);
    int32_t xOffset(uint32_t i) const { return elements[i].extras->xOffset; }
    void setXOffset(uint32_t i, int32_t value);
    int32_t yOffset(uint32_t i) const { return elements[i].extras->yOffset; }
    void setYOffset(uint32_t i, int32_t value);
    int32_t yAdvance(uint32_t i) const { return elements[i].extras->yAdvance; }
    void setYAdvance(uint32_t i, int32_t value);
    int32_t originOffset(uint32_t i) const { return elements[i].extras->originOffset; }
    int32_t spacingBefore(uint32_t i) const { return elements[i].extras->spacingBefore; }
    void setSpacingBefore(uint32_t i, int32_t value);
    uint32_t eastAsianSelectors(uint32_t i) const { return elements[i].extras->eastAsianSelectors; }
    void setEastAsianSelectors(uint32_t i, uint32_t value);
    void setPositions(uint32_t i, int32_t xOffset, int32_t yOffset, Fixed11 advance, int32_t yAdvance);
    // Adds the deltas; a vertical move leaves the default position.
    void addPositions(uint32_t i, int32_t dx, int32_t dy, Fixed11 dAdvance, int32_t dyAdvance);
    void setExtent(uint32_t i, int32_t originOffset, int32_t trailingExtent);

    // Element i takes codes[0]; n - 1 copies of it follow with the other codes.
    void expand(uint32_t i, const uint32_t* codes, uint32_t n);
    // Elements [first, end) become one glyph at first.
    void ligate(uint32_t first, uint32_t end, uint32_t glyph);
    // The listed elements (ascending) become one glyph at indices[0]; those between stay.
    void ligateSparse(const uint32_t* indices, uint32_t n, uint32_t glyph);
    void remove(uint32_t i);
    // Moves element from (and from + 1 when end - from >= 2) to stand before the element at to.
    void move(uint32_t from, uint32_t end, uint32_t to);
    // Replaces [i, replacedEnd) by [from, to) of other, keeping the replaced elements for undo;
    // returns the index after the inserted elements.
    uint32_t splice(uint32_t i, uint32_t replacedEnd, ElementArray* other, uint32_t from, uint32_t to);
    // Both return the change in element count.
    int32_t undoSplice(uint32_t i, bool all);
    int32_t undoSplicesFrom(uint32_t i);
    // [first, end) move into a child array that element first then stands for.
    void wrapAsEmbeddedRun(uint32_t first, uint32_t end);

    uint32_t clusterStart(uint32_t i) const;
    uint32_t clusterEnd(uint32_t first, uint32_t end) const;
    // The sorted cluster-boundary joint words, embedded runs and ligature components included;
    // built once.
    void collectBoundaries();
    // Text offset of the next (previous) cursor or word boundary after (before) offset; -1 if none.
    int32_t nextBoundary(uint32_t offset, bool wordMode);
    int32_t previousBoundary(uint32_t offset, bool wordMode);

    AttributeMasks collectAttributes(uint32_t first, uint32_t end) const;
    static bool testAttribute(const AttributeMasks& masks, uint32_t attribute, uint32_t value);

private:
    static uint32_t field(uint32_t word, unsigned shift, unsigned width)
    {
        return (word >> shift) & ((1u << width) - 1);
    }
    static void setField(uint32_t& word, unsigned shift, unsigned width, uint32_t value)
    {
        const uint32_t mask = ((1u << width) - 1) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }
    void setJointField(uint32_t j, unsigned shift, unsigned width, uint64_t value)
    {
        const JointWord mask = ((JointWord{1} << width) - 1) << shift;
        joints[j] = (joints[j] & ~mask) | ((value << shift) & mask);
    }
    template <typename T>
    void setExtra(uint32_t i, T ElementExtras::*member, T value);
    void releaseElement(uint32_t i);
    void recomputeLastSplice();
    uint32_t walkBoundaries(JointWord* out) const;
    uint32_t boundaryEntry(uint32_t k) const { return uint32_t(boundaries[k] & 0x0FFFFFFF); }
    bool fail(ErrorKind kind, uint32_t site);
    bool insertSlots(uint32_t at, uint32_t n);
    void buildComponentBoundaries(uint32_t first, uint32_t end);
};

} // namespace fonts
