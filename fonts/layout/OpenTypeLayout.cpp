#include "fonts/layout/OpenTypeLayout.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontTable.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LookupContext.h"

namespace fonts {

namespace {

constexpr uint32_t kDfltTag = 0x44464C54;
constexpr uint32_t kDefaultLanguageTag = 0x64666C74;
constexpr uint32_t kVertTag = 0x76657274;
constexpr uint32_t kNoFeature = 0xFFFFFFFF;
constexpr uint32_t kResolvedSubtables = 32;

// One selected lookup and the requested tag that selected it.
struct SelectedLookup
{
    uint16_t lookupIndex;
    uint16_t tagIndex;
};

// The language system a request selects: the offset of its table, 0 when none.
uint32_t findLanguageSystem(LookupContext& c, uint32_t scriptTag, uint32_t languageTag)
{
    using namespace layout;
    const uint32_t scriptList = read16(c, 4);
    if (scriptList == 0)
        return 0;
    const uint32_t count = read16(c, scriptList);
    uint32_t script = 0;
    uint32_t fallback = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = scriptList + 2 + 6 * i;
        const uint32_t tag = c.table->readUInt32(c.error, record);
        if (tag == scriptTag) {
            script = scriptList + read16(c, record + 4);
            break;
        }
        if (tag == kDfltTag)
            fallback = scriptList + read16(c, record + 4);
    }
    if (!script)
        script = fallback;
    if (!script)
        return 0;
    if (languageTag != kDefaultLanguageTag) {
        const uint32_t languages = read16(c, script + 2);
        for (uint32_t i = 0; i < languages; ++i) {
            const uint32_t record = script + 4 + 6 * i;
            if (c.table->readUInt32(c.error, record) == languageTag) {
                const uint32_t offset = read16(c, record + 4);
                return offset ? script + offset : 0;
            }
        }
    }
    const uint32_t offset = read16(c, script);
    return offset ? script + offset : 0;
}

// The feature table of the first feature of the language system with the tag, else kNoFeature.
uint32_t findFeature(LookupContext& c, uint32_t languageSystem, uint32_t tag, bool verticalFallback)
{
    using namespace layout;
    const uint32_t featureList = read16(c, 6);
    const uint32_t featureCount = read16(c, featureList);
    const uint32_t indexCount = read16(c, languageSystem + 4);
    for (uint32_t k = 0; k < indexCount; ++k) {
        const uint32_t index = read16(c, languageSystem + 6 + 2 * k);
        if (index >= featureCount)
            continue;
        const uint32_t record = featureList + 2 + 6 * index;
        if (c.table->readUInt32(c.error, record) == tag)
            return featureList + read16(c, record + 4);
    }
    if (verticalFallback && tag == kVertTag) {
        for (uint32_t index = 0; index < featureCount; ++index) {
            const uint32_t record = featureList + 2 + 6 * index;
            if (c.table->readUInt32(c.error, record) == tag)
                return featureList + read16(c, record + 4);
        }
    }
    return kNoFeature;
}

// The selected lookups in lookup-list order (equal ones in the order of the requested tags); the
// caller frees the block. Null with count 0 when nothing is selected or on failure.
SelectedLookup* selectLookups(LookupContext& c, uint32_t scriptTag, uint32_t languageTag, const uint32_t* tags,
                              uint32_t tagCount, uint32_t* countOut)
{
    using namespace layout;
    *countOut = 0;
    const uint32_t languageSystem = findLanguageSystem(c, scriptTag, languageTag);
    if (!languageSystem)
        return nullptr;
    bool verticalFallback = false;
    if (c.tableTag == OpenTypeLayout::kGsub && c.face->glyphLocations) {
        for (uint32_t t = 0; t < tagCount; ++t)
            verticalFallback |= tags[t] == kVertTag;
    }
    uint32_t total = 0;
    for (uint32_t t = 0; t < tagCount; ++t) {
        if (!tags[t])
            continue;
        const uint32_t feature = findFeature(c, languageSystem, tags[t], verticalFallback);
        if (feature != kNoFeature)
            total += read16(c, feature + 2);
    }
    if (total == 0 || hasEngineError(c.error))
        return nullptr;
    auto* lookups = static_cast<SelectedLookup*>(c.allocator->allocate(c.allocator, total * sizeof(SelectedLookup)));
    if (!lookups) {
        fail(c, ErrorKind::outOfMemory, 1);
        return nullptr;
    }
    uint32_t n = 0;
    for (uint32_t t = 0; t < tagCount && n < total; ++t) {
        if (!tags[t])
            continue;
        const uint32_t feature = findFeature(c, languageSystem, tags[t], verticalFallback);
        if (feature == kNoFeature)
            continue;
        const uint32_t count = read16(c, feature + 2);
        for (uint32_t k = 0; k < count && n < total; ++k)
            lookups[n++] = SelectedLookup{uint16_t(read16(c, feature + 4 + 2 * k)), uint16_t(t)};
    }
    // Stable insertion sort by lookup index.
    for (uint32_t i = 1; i < n; ++i) {
        const SelectedLookup item = lookups[i];
        uint32_t j = i;
        while (j > 0 && lookups[j - 1].lookupIndex > item.lookupIndex) {
            lookups[j] = lookups[j - 1];
            --j;
        }
        lookups[j] = item;
    }
    *countOut = n;
    return lookups;
}

void buildClassCache(LookupContext& c)
{
    c.classCache = GlyphClassCache{};
    if (!c.gdef)
        return;
    EngineError local = 0;
    const uint32_t classDef = c.gdef->readUInt16(&local, 4);
    if (!classDef || c.gdef->readUInt16(&local, classDef) != 2 || c.gdef->readUInt16(&local, classDef + 2) == 0)
        return;
    c.classCache.start = c.gdef->readUInt16(&local, classDef + 4);
    c.classCache.end = c.gdef->readUInt16(&local, classDef + 6);
    c.classCache.glyphClass = c.gdef->readUInt16(&local, classDef + 8);
    c.classCache.valid = local == 0;
}

bool openContext(LookupContext& c, FontFace* face, uint32_t tableTag, EngineError* error, EngineAllocator* allocator)
{
    c = LookupContext{};
    c.face = face;
    c.tableTag = tableTag;
    c.error = error;
    c.allocator = allocator;
    c.markFilteringSet = 0xFFFF;
    if (tableTag == OpenTypeLayout::kGsub)
        c.table = face->table(FontFace::kGsub);
    else if (tableTag == OpenTypeLayout::kGpos)
        c.table = face->table(FontFace::kGpos);
    if (!c.table)
        return false;
    c.gdef = face->table(FontFace::kGdef);
    buildClassCache(c);
    c.lookupList = layout::read16(c, 8);
    c.reversedBacktrack = tableTag == OpenTypeLayout::kGsub && face->isVornkitBuilt();
    return true;
}

bool hasUnclusteredPosition(const ElementArray* array, uint32_t start, uint32_t end)
{
    for (uint32_t i = start; i < end; ++i)
        if (!array->hasBoundary(i, ElementArray::kClusterBoundary))
            return true;
    return false;
}

} // namespace

PositionBuffer::~PositionBuffer()
{
    if (heap_)
        context_.allocator->free(context_.allocator, heap_);
}

bool PositionBuffer::reserve(uint32_t n)
{
    if (n <= 64 && !heap_)
        return true;
    void* block = context_.allocator->reallocate(context_.allocator, heap_, size_t(n) * sizeof(uint32_t));
    if (!block) {
        layout::fail(context_, ErrorKind::outOfMemory, 2);
        return false;
    }
    if (!heap_)
        for (uint32_t i = 0; i < 64; ++i)
            static_cast<uint32_t*>(block)[i] = local_[i];
    heap_ = static_cast<uint32_t*>(block);
    return true;
}

namespace layout {

uint32_t read16(LookupContext& c, uint32_t offset)
{
    return c.table->readUInt16(c.error, offset);
}

int32_t readSigned16(LookupContext& c, uint32_t offset)
{
    return c.table->readInt16(c.error, offset);
}

void fail(LookupContext& c, ErrorKind kind, uint32_t site)
{
    setEngineError(c.error, kind, EngineModule::layout, 100 + site);
}

uint32_t coverageIndex(LookupContext& c, uint32_t coverage, uint32_t glyph)
{
    const uint32_t format = read16(c, coverage);
    const uint32_t count = read16(c, coverage + 2);
    if (format == 1) {
        uint32_t low = 0, high = count;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            const uint32_t g = read16(c, coverage + 4 + 2 * mid);
            if (g == glyph)
                return mid;
            if (g < glyph)
                low = mid + 1;
            else
                high = mid;
        }
        return 0xFFFF;
    }
    if (format == 2) {
        uint32_t low = 0, high = count;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            const uint32_t record = coverage + 4 + 6 * mid;
            const uint32_t start = read16(c, record), end = read16(c, record + 2);
            if (glyph < start)
                high = mid;
            else if (glyph > end)
                low = mid + 1;
            else
                return read16(c, record + 4) + glyph - start;
        }
        return 0xFFFF;
    }
    fail(c, ErrorKind::unsupportedFormat, 3);
    return 0xFFFF;
}

namespace {

uint32_t classIn(FontTable* table, EngineError* error, uint32_t classDef, uint32_t glyph)
{
    const uint32_t format = table->readUInt16(error, classDef);
    if (format == 1) {
        const uint32_t start = table->readUInt16(error, classDef + 2);
        const uint32_t count = table->readUInt16(error, classDef + 4);
        return glyph >= start && glyph - start < count ? table->readUInt16(error, classDef + 6 + 2 * (glyph - start)) : 0;
    }
    if (format == 2) {
        uint32_t low = 0, high = table->readUInt16(error, classDef + 2);
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            const uint32_t record = classDef + 4 + 6 * mid;
            const uint32_t start = table->readUInt16(error, record), end = table->readUInt16(error, record + 2);
            if (glyph < start)
                high = mid;
            else if (glyph > end)
                low = mid + 1;
            else
                return table->readUInt16(error, record + 4);
        }
        return 0;
    }
    setEngineError(error, ErrorKind::unsupportedFormat, EngineModule::layout, 104);
    return 0;
}

} // namespace

uint32_t classOf(LookupContext& c, uint32_t classDef, uint32_t glyph)
{
    return classIn(c.table, c.error, classDef, glyph);
}

uint32_t glyphClass(LookupContext& c, uint32_t glyph)
{
    if (!c.gdef)
        return 0;
    if (c.classCache.valid && glyph >= c.classCache.start && glyph <= c.classCache.end)
        return c.classCache.glyphClass;
    const uint32_t classDef = c.gdef->readUInt16(c.error, 4);
    return classDef ? classIn(c.gdef, c.error, classDef, glyph) : 0;
}

bool isIgnoredGlyph(LookupContext& c, uint32_t position)
{
    const uint32_t flags = c.lookupFlags;
    if (!c.gdef || !(flags & 0xFF1E))
        return false;
    const uint32_t glyph = c.array->code(position);
    switch (glyphClass(c, glyph)) {
    case 1: return (flags & 0x0002) != 0;
    case 2: return (flags & 0x0004) != 0;
    case 3: break;
    default: return false;
    }
    if (flags & 0x0008)
        return true;
    if (flags & 0x0010) {
        const uint32_t sets = c.gdef->readUInt16(c.error, 12);
        if (!sets)
            return true;
        if (c.gdef->readUInt16(c.error, sets) != 1 || c.gdef->readUInt16(c.error, sets + 2) <= c.markFilteringSet) {
            fail(c, ErrorKind::badFontData, 5);
            return true;
        }
        const uint32_t coverage = sets + c.gdef->readUInt32(c.error, sets + 4 + 4 * c.markFilteringSet);
        FontTable* saved = c.table;
        c.table = c.gdef;
        const bool covered = coverageIndex(c, coverage, glyph) != 0xFFFF;
        c.table = saved;
        if (!covered)
            return true;
    }
    if (flags >> 8) {
        const uint32_t attachDef = c.gdef->readUInt16(c.error, 10);
        const uint32_t attachClass = attachDef ? classIn(c.gdef, c.error, attachDef, glyph) : 0;
        if (attachClass != (flags >> 8))
            return true;
    }
    return false;
}

bool mayApply(LookupContext& c, const uint32_t* positions, uint32_t count)
{
    if (!c.filter || !c.filter->mayApply)
        return true;
    return c.filter->mayApply(c.filter->context, c.array, positions, count, c.featureIndices, c.featureCount) != 0;
}

int64_t nextUnskipped(LookupContext& c, uint32_t after, uint32_t limit)
{
    for (uint32_t i = after + 1; i < limit; ++i)
        if (!isIgnoredGlyph(c, i))
            return i;
    return -1;
}

int64_t previousUnskipped(LookupContext& c, uint32_t before, uint32_t limit)
{
    for (uint32_t i = before; i-- > limit;)
        if (!isIgnoredGlyph(c, i))
            return i;
    return -1;
}

uint32_t readLookupHeader(LookupContext& c, uint32_t lookup, uint32_t* subtableCount)
{
    const uint32_t type = read16(c, lookup);
    c.lookupFlags = uint16_t(read16(c, lookup + 2));
    *subtableCount = read16(c, lookup + 4);
    c.markFilteringSet = (c.lookupFlags & 0x0010) ? uint16_t(read16(c, lookup + 6 + 2 * *subtableCount)) : 0xFFFF;
    return type;
}

SubtableResult applyLookupAt(LookupContext& c, uint32_t lookup, uint32_t type, uint32_t subtableCount)
{
    for (uint32_t s = 0; s < subtableCount; ++s) {
        const SubtableResult result = applySubtable(c, type, lookup + read16(c, lookup + 6 + 2 * s));
        if (result.applied)
            return result;
    }
    return SubtableResult{false, c.position + 1, 0};
}

ResolvedSubtable resolveSubtable(LookupContext& c, uint32_t type, uint32_t subtable)
{
    const bool gsub = c.tableTag == OpenTypeLayout::kGsub;
    if ((gsub && type == 7) || (!gsub && type == 9)) {
        if (read16(c, subtable) != 1) {
            fail(c, ErrorKind::unsupportedFormat, 6);
            return ResolvedSubtable{};
        }
        type = read16(c, subtable + 2);
        subtable += c.table->readUInt32(c.error, subtable + 4);
    }
    const uint32_t format = read16(c, subtable);
    static constexpr uint8_t kGsubFormats[] = {0, 0b110, 0b10, 0b10, 0b10, 0b1110, 0b1110};
    static constexpr uint8_t kGposFormats[] = {0, 0b110, 0b110, 0b10, 0b10, 0b10, 0b10, 0b1110, 0b1110};
    const bool supported = gsub ? type >= 1 && type <= 6 && format < 8 && (kGsubFormats[type] >> format & 1)
                                : type >= 1 && type <= 8 && format < 8 && (kGposFormats[type] >> format & 1);
    if (!supported) {
        fail(c, ErrorKind::unsupportedFormat, 7);
        return ResolvedSubtable{};
    }
    const bool contextual = gsub ? type >= 5 : type >= 7;
    const uint32_t coverage = contextual && format == 3 ? 0 : subtable + read16(c, subtable + 2);
    return ResolvedSubtable{type, subtable, format, coverage, true};
}

SubtableResult applyResolved(LookupContext& c, const ResolvedSubtable& r)
{
    const SubtableResult none{false, c.position + 1, 0};
    if (!r.supported)
        return none;
    const bool gsub = c.tableTag == OpenTypeLayout::kGsub;
    const uint32_t type = r.type;
    c.subtable = r.offset;
    if (!gsub && type >= 4 && type <= 6 && c.array->hasBoundary(c.position, ElementArray::kClusterBoundary))
        return none;
    if (!r.coverage)
        return applyCoverageContextRule(c, gsub ? type == 6 : type == 8);
    c.coverageIndex = coverageIndex(c, r.coverage, c.array->code(c.position));
    if (c.coverageIndex == 0xFFFF)
        return none;
    if (gsub) {
        switch (type) {
        case 1: return applySingleSubstitution(c);
        case 2: return applyMultipleSubstitution(c);
        case 3: return applyAlternateSubstitution(c);
        case 4: return applyLigatureSubstitution(c);
        case 5: return applyContextRules(c);
        default: return applyChainedContextRules(c);
        }
    }
    switch (type) {
    case 1: return applySinglePositioning(c);
    case 2: return applyPairPositioning(c);
    case 3: return applyCursiveAttachment(c);
    case 7: return applyContextRules(c);
    case 8: return applyChainedContextRules(c);
    default: return applyMarkAttachment(c, type);
    }
}

SubtableResult applySubtable(LookupContext& c, uint32_t type, uint32_t subtable)
{
    return applyResolved(c, resolveSubtable(c, type, subtable));
}

} // namespace layout

uint32_t OpenTypeLayout::applyLayoutFeatures(FontFace* face, uint32_t tableTag, uint32_t scriptTag,
                                             uint32_t languageTag, const uint32_t* featureTags, uint32_t featureCount,
                                             ElementArray* array, uint32_t contextStart, uint32_t contextEnd,
                                             uint32_t rangeStart, uint32_t rangeEnd, const LayoutFilter* filter)
{
    LookupContext c;
    if (!openContext(c, face, tableTag, &array->error, array->allocator)) {
        setEngineError(&array->error, ErrorKind::invalidArgument, EngineModule::layout, 110);
        return rangeEnd;
    }
    c.array = array;
    c.filter = filter;
    c.contextStart = contextStart;
    c.contextEnd = contextEnd;
    c.rangeStart = rangeStart;
    c.rangeEnd = rangeEnd;
    uint32_t count = 0;
    SelectedLookup* lookups = selectLookups(c, scriptTag, languageTag, featureTags, featureCount, &count);
    if (!lookups)
        return rangeEnd;
    uint32_t indices[64];
    int markLookupsAllowed = -1;
    for (uint32_t run = 0; run < count;) {
        uint32_t runEnd = run;
        uint32_t indexCount = 0;
        while (runEnd < count && lookups[runEnd].lookupIndex == lookups[run].lookupIndex) {
            if (indexCount < 64)
                indices[indexCount++] = lookups[runEnd].tagIndex;
            ++runEnd;
        }
        c.featureIndices = indices;
        c.featureCount = indexCount;
        const uint32_t lookup = c.lookupList + layout::read16(c, c.lookupList + 2 + 2 * lookups[run].lookupIndex);
        uint32_t subtableCount = 0;
        const uint32_t type = layout::readLookupHeader(c, lookup, &subtableCount);
        run = runEnd;
        uint32_t realType = type;
        if (tableTag == kGpos && type == 9 && subtableCount)
            realType = layout::read16(c, lookup + layout::read16(c, lookup + 6) + 2);
        if (tableTag == kGpos && realType >= 4 && realType <= 6) {
            if (markLookupsAllowed < 0)
                markLookupsAllowed = hasUnclusteredPosition(array, c.rangeStart, c.rangeEnd);
            if (!markLookupsAllowed)
                continue;
        }
        // Subtable headers are read once per lookup, not once per position.
        ResolvedSubtable resolved[kResolvedSubtables];
        const bool resolvedAll = subtableCount <= kResolvedSubtables && c.rangeStart < c.rangeEnd;
        for (uint32_t s = 0; resolvedAll && s < subtableCount; ++s)
            resolved[s] = layout::resolveSubtable(c, type, lookup + layout::read16(c, lookup + 6 + 2 * s));
        for (uint32_t position = c.rangeStart; position < c.rangeEnd && subtableCount;) {
            if (layout::isIgnoredGlyph(c, position)) {
                ++position;
                continue;
            }
            c.position = position;
            SubtableResult result{false, position + 1, 0};
            if (resolvedAll) {
                for (uint32_t s = 0; s < subtableCount && !result.applied; ++s)
                    result = layout::applyResolved(c, resolved[s]);
            } else {
                result = layout::applyLookupAt(c, lookup, type, subtableCount);
            }
            if (!result.applied) {
                ++position;
                continue;
            }
            c.contextEnd = uint32_t(int32_t(c.contextEnd) + result.delta);
            c.rangeEnd = uint32_t(int32_t(c.rangeEnd) + result.delta);
            position = result.next;
            if (result.delta > 0 && hasEngineError(&array->error))
                break;
        }
    }
    array->allocator->free(array->allocator, lookups);
    return c.rangeEnd;
}

bool OpenTypeLayout::hasLayoutFeatures(FontFace* face, EngineError* error, uint32_t tableTag, uint32_t scriptTag,
                                       uint32_t languageTag, const uint32_t* featureTags, uint32_t featureCount)
{
    if ((tableTag != kGsub && tableTag != kGpos) || featureCount == 0) {
        setEngineError(error, ErrorKind::invalidArgument, EngineModule::layout, 111);
        return false;
    }
    LookupContext c;
    if (!openContext(c, face, tableTag, error, face->allocator))
        return false;
    uint32_t count = 0;
    SelectedLookup* lookups = selectLookups(c, scriptTag, languageTag, featureTags, featureCount, &count);
    if (lookups)
        face->allocator->free(face->allocator, lookups);
    return count > 0;
}

bool OpenTypeLayout::hasLayoutScript(EngineError* error, FontFace* face, bool gsub, uint32_t scriptTag)
{
    LookupContext c;
    if (!openContext(c, face, gsub ? kGsub : kGpos, error, face->allocator))
        return false;
    const uint32_t scriptList = layout::read16(c, 4);
    const uint32_t count = scriptList ? layout::read16(c, scriptList) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (c.table->readUInt32(error, scriptList + 2 + 6 * i) == scriptTag)
            return true;
    return false;
}

int32_t OpenTypeLayout::ligatureCarets(EngineError* error, FontFace* face, uint32_t glyph, int32_t* values,
                                       uint32_t capacity)
{
    FontTable* gdef = face->table(FontFace::kGdef);
    if (!gdef)
        return 0;
    LookupContext c{};
    c.table = gdef;
    c.error = error;
    const uint32_t caretList = layout::read16(c, 8);
    if (!caretList)
        return 0;
    const uint32_t index = layout::coverageIndex(c, caretList + layout::read16(c, caretList), glyph);
    if (hasEngineError(error))
        return -1;
    if (index == 0xFFFF || index >= layout::read16(c, caretList + 2))
        return 0;
    const uint32_t ligature = caretList + layout::read16(c, caretList + 4 + 2 * index);
    const uint32_t count = layout::read16(c, ligature);
    if (count <= capacity) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t caret = ligature + layout::read16(c, ligature + 2 + 2 * k);
            const uint32_t format = layout::read16(c, caret);
            if (format == 1 || format == 3) {
                values[k] = layout::readSigned16(c, caret + 2);
            } else {
                layout::fail(c, ErrorKind::unsupportedFormat, 12);
                values[k] = 0;
            }
        }
    }
    return hasEngineError(error) ? -1 : int32_t(count);
}

} // namespace fonts
