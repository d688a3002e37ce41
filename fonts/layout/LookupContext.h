#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct ElementArray;
struct EngineAllocator;
struct FontFace;
struct FontTable;
struct LayoutFilter;

// The first range of a format-2 glyph class definition, the one most glyphs fall in.
struct GlyphClassCache
{
    uint32_t start, end, glyphClass;
    bool valid;
};

// What every subtable handler of one lookup shares.
struct LookupContext
{
    ElementArray* array;
    const LayoutFilter* filter;
    uint32_t tableTag;
    FontTable* table;
    EngineError* error;
    FontTable* gdef;
    GlyphClassCache classCache;
    FontFace* face;
    bool reversedBacktrack; // faces from one tool list chained backtrack coverages the other way
    uint32_t position;
    uint32_t coverageIndex;
    uint32_t contextStart, contextEnd, rangeStart, rangeEnd;
    uint32_t subtable;
    uint32_t lookupList;
    uint16_t lookupFlags;
    uint16_t markFilteringSet;
    const uint32_t* featureIndices;
    uint32_t featureCount;
    EngineAllocator* allocator;
};

// A subtable with its extension followed and its header checked.
struct ResolvedSubtable
{
    uint32_t type;
    uint32_t offset;
    uint32_t format;
    uint32_t coverage; // 0 for coverage-based contextual rules
    bool supported;
};

struct SubtableResult
{
    bool applied;
    uint32_t next;
    int32_t delta;
};

// Matched positions: 64 in place, more from the allocator.
class PositionBuffer
{
public:
    explicit PositionBuffer(LookupContext& context) : context_(context) {}
    ~PositionBuffer();
    PositionBuffer(const PositionBuffer&) = delete;
    PositionBuffer& operator=(const PositionBuffer&) = delete;
    // False (outOfMemory recorded) when the room cannot be had.
    bool reserve(uint32_t n);
    uint32_t* data() { return heap_ ? heap_ : local_; }

private:
    LookupContext& context_;
    uint32_t local_[64];
    uint32_t* heap_ = nullptr;
};

namespace layout {

// The glyph classes of GDEF: 2 ligature, 3 mark.
constexpr uint32_t kLigatureClass = 2;
constexpr uint32_t kMarkClass = 3;

inline SubtableResult noMatch(const LookupContext& c)
{
    return SubtableResult{false, c.position + 1, 0};
}

uint32_t read16(LookupContext& c, uint32_t offset);
int32_t readSigned16(LookupContext& c, uint32_t offset);
void fail(LookupContext& c, ErrorKind kind, uint32_t site);

uint32_t coverageIndex(LookupContext& c, uint32_t coverage, uint32_t glyph);
uint32_t classOf(LookupContext& c, uint32_t classDef, uint32_t glyph);
uint32_t glyphClass(LookupContext& c, uint32_t glyph);
bool isIgnoredGlyph(LookupContext& c, uint32_t position);
bool mayApply(LookupContext& c, const uint32_t* positions, uint32_t count);
// The next (previous) position not skipped by the lookup flags, or -1 before limit.
int64_t nextUnskipped(LookupContext& c, uint32_t after, uint32_t limit);
int64_t previousUnskipped(LookupContext& c, uint32_t before, uint32_t limit);

// Reads the lookup at offset into the context: flags and mark filtering set; returns its type and
// stores the subtable count.
uint32_t readLookupHeader(LookupContext& c, uint32_t lookup, uint32_t* subtableCount);
// Tries the lookup's subtables at c.position; the first that applies decides.
SubtableResult applyLookupAt(LookupContext& c, uint32_t lookup, uint32_t type, uint32_t subtableCount);
SubtableResult applySubtable(LookupContext& c, uint32_t type, uint32_t subtable);
ResolvedSubtable resolveSubtable(LookupContext& c, uint32_t type, uint32_t subtable);
SubtableResult applyResolved(LookupContext& c, const ResolvedSubtable& subtable);

SubtableResult applySingleSubstitution(LookupContext& c);
SubtableResult applyMultipleSubstitution(LookupContext& c);
SubtableResult applyAlternateSubstitution(LookupContext& c);
SubtableResult applyLigatureSubstitution(LookupContext& c);
SubtableResult applyContextRules(LookupContext& c);
SubtableResult applyChainedContextRules(LookupContext& c);
SubtableResult applyCoverageContextRule(LookupContext& c, bool chained);
SubtableResult applyNestedLookups(LookupContext& c, const uint32_t* positions, uint32_t count, uint32_t records,
                                  uint32_t recordCount);

SubtableResult applySinglePositioning(LookupContext& c);
SubtableResult applyPairPositioning(LookupContext& c);
SubtableResult applyCursiveAttachment(LookupContext& c);
SubtableResult applyMarkAttachment(LookupContext& c, uint32_t type);

} // namespace layout

} // namespace fonts
