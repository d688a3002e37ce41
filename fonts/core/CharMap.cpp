#include "fonts/core/CharMap.h"

#include "fonts/core/EngineAllocator.h"

#include <algorithm>

namespace fonts {

namespace {

constexpr EngineModule kCharMapModule = EngineModule::charMap;

// Index of the last segment whose start code is at most `limit`, starting from `from`.
uint32_t lastStartAtMost(FontTable* table, EngineError* error, uint32_t count, uint32_t firstStart, uint32_t stride,
                         uint32_t width, uint32_t from, uint32_t limit, uint32_t fallback)
{
    uint32_t hint = fallback;
    for (uint32_t i = from; i < count; ++i) {
        const uint32_t start = width == 2 ? table->readUInt16(error, firstStart + stride * i)
                                          : table->readUInt32(error, firstStart + stride * i);
        if (start > limit)
            break;
        hint = i;
    }
    return hint;
}

// The window of segments or groups a code is searched in.
void searchWindow(const CharMapSubtable* subtable, uint32_t code, uint32_t& low, uint32_t& high)
{
    if (code < 128) {
        low = 0;
        high = subtable->lowHint;
    } else if (code < 256) {
        low = subtable->lowHint;
        high = subtable->middleHint;
    } else {
        low = subtable->middleHint;
        high = subtable->count ? subtable->count - 1 : 0;
    }
}

uint32_t lookupFormat0(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    return code > 255 ? 0 : subtable->bytes->readUInt8(error, 6 + code);
}

uint32_t lookupFormat2(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    FontTable* t = subtable->bytes;
    const uint32_t lo = code & 0xFF;
    const uint32_t hi = (code >> 8) & 0xFF;
    const uint32_t loKey = t->readUInt16(error, 6 + 2 * lo);
    const uint32_t key = (loKey != 0 || code > 255) ? t->readUInt16(error, 6 + 2 * hi) : loKey;
    const uint32_t header = 518 + key;
    const uint32_t firstCode = t->readUInt16(error, header);
    const uint32_t entryCount = t->readUInt16(error, header + 2);
    const int32_t idDelta = t->readInt16(error, header + 4);
    const uint32_t idRangeOffset = t->readUInt16(error, header + 6);
    if (lo < firstCode || lo >= firstCode + entryCount)
        return 0;
    const uint32_t glyph = t->readUInt16(error, header + 6 + idRangeOffset + 2 * (lo - firstCode));
    return glyph ? (glyph + idDelta) & 0xFFFF : 0;
}

uint32_t lookupFormat4(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    FontTable* t = subtable->bytes;
    const uint32_t segX2 = subtable->count * 2;
    uint32_t low, high;
    searchWindow(subtable, code, low, high);
    int64_t lo = low, hi = high;
    while (lo <= hi && subtable->count) {
        const uint32_t mid = uint32_t((lo + hi) / 2);
        const uint32_t end = t->readUInt16(error, 14 + 2 * mid);
        const uint32_t start = t->readUInt16(error, 16 + segX2 + 2 * mid);
        if (hasEngineError(error))
            return 0;
        if (code < start) {
            hi = int64_t(mid) - 1;
        } else if (code > end) {
            lo = int64_t(mid) + 1;
        } else {
            const uint32_t deltaAt = 16 + 2 * segX2 + 2 * mid;
            const uint32_t rangeAt = 16 + 3 * segX2 + 2 * mid;
            const uint32_t delta = t->readUInt16(error, deltaAt);
            const uint32_t rangeOffset = t->readUInt16(error, rangeAt);
            if (rangeOffset == 0)
                return (code + delta) & 0xFFFF;
            const uint32_t glyph = t->readUInt16(error, rangeAt + rangeOffset + 2 * (code - start));
            return glyph ? (glyph + delta) & 0xFFFF : 0;
        }
    }
    return 0;
}

uint32_t lookupFormat6(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    const uint32_t first = subtable->lowHint;
    if (code < first || code - first >= subtable->middleHint)
        return 0;
    return subtable->bytes->readUInt16(error, 10 + 2 * (code - first));
}

uint32_t lookupGroups(CharMapSubtable* subtable, EngineError* error, uint32_t code, uint32_t groupsAt, uint32_t low,
                      uint32_t high)
{
    FontTable* t = subtable->bytes;
    int64_t lo = low, hi = high;
    while (lo <= hi && subtable->count) {
        const uint32_t mid = uint32_t((lo + hi) / 2);
        const uint32_t at = groupsAt + 12 * mid;
        const uint32_t start = t->readUInt32(error, at);
        const uint32_t end = t->readUInt32(error, at + 4);
        if (hasEngineError(error))
            return 0;
        if (code < start)
            hi = int64_t(mid) - 1;
        else if (code > end)
            lo = int64_t(mid) + 1;
        else
            return (code + t->readUInt32(error, at + 8) - start) & 0xFFFF;
    }
    return 0;
}

uint32_t lookupFormat8(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    return subtable->count ? lookupGroups(subtable, error, code, 8208, 0, subtable->count - 1) : 0;
}

uint32_t lookupFormat10(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    const uint32_t start = subtable->lowHint;
    if (code < start || code - start >= subtable->middleHint)
        return 0;
    return subtable->bytes->readUInt16(error, 20 + 2 * (code - start));
}

uint32_t lookupFormat12(CharMapSubtable* subtable, EngineError* error, uint32_t code)
{
    uint32_t low, high;
    searchWindow(subtable, code, low, high);
    return lookupGroups(subtable, error, code, 16, low, high);
}

// A record of type T over the record's mapped subtable bytes; null with the error recorded, or
// null without one for an empty subtable.
template <typename T>
T* createMapped(CharMap* map, EngineError* error, int32_t recordIndex)
{
    const CharMap::Record& record = map->records[recordIndex];
    uint32_t length = 0;
    switch (record.format) {
    case 0:
    case 2:
    case 4:
    case 6:
        length = map->table->readUInt16(error, record.offset + 2);
        break;
    case 8:
    case 10:
    case 12:
    case 14:
        length = map->table->readUInt32(error, record.offset + (record.format == 14 ? 2 : 4));
        break;
    default:
        setEngineError(error, ErrorKind::unsupportedFormat, kCharMapModule, 2);
        return nullptr;
    }
    if (hasEngineError(error) || length == 0)
        return nullptr;
    TableBlock block;
    block.length = length;
    block.offset = record.offset;
    map->table->mapBlock(error, &block);
    if (block.length < int64_t{length}) {
        setEngineError(error, ErrorKind::truncatedData, kCharMapModule, 3);
        map->table->unmapBlock(&block);
        return nullptr;
    }
    FontTable* reader = FontTable::createOverMemory(map->allocator, error, block.bytes, length);
    auto* mapped = reader ? allocateRecord<T>(map->allocator) : nullptr;
    if (!mapped) {
        if (reader)
            setEngineError(error, ErrorKind::outOfMemory, kCharMapModule, 9);
        FontTable::release(reader);
        map->table->unmapBlock(&block);
        return nullptr;
    }
    mapped->allocator = map->allocator;
    mapped->block = block;
    mapped->length = length;
    mapped->offset = record.offset;
    mapped->bytes = reader;
    mapped->owner = map;
    return mapped;
}

void destroyMapped(MappedSubtable* mapped)
{
    FontTable::release(mapped->bytes);
    mapped->owner->table->unmapBlock(&mapped->block);
    mapped->allocator->free(mapped->allocator, mapped);
}

} // namespace

CharMap* CharMap::create(EngineAllocator* allocator, EngineError* error, FontTable* table)
{
    if (!allocator || !table) {
        setEngineError(error, ErrorKind::invalidArgument, kCharMapModule, 4);
        return nullptr;
    }
    const uint32_t version = table->readUInt16(error, 0);
    const uint32_t count = table->readUInt16(error, 2);
    if (hasEngineError(error))
        return nullptr;
    if (version != 0 || count == 0) {
        setEngineError(error, ErrorKind::badFontData, kCharMapModule, 5);
        return nullptr;
    }
    auto* map = allocateRecord<CharMap>(allocator);
    auto* records = static_cast<Record*>(allocateZeroed(allocator, sizeof(Record) * count));
    if (!map || !records) {
        setEngineError(error, ErrorKind::outOfMemory, kCharMapModule, 6);
        allocator->free(allocator, map);
        allocator->free(allocator, records);
        return nullptr;
    }
    map->allocator = allocator;
    map->recordCount = count;
    map->records = records;
    for (uint32_t i = 0; i < count; ++i) {
        records[i].offset = table->readUInt32(error, 8 + 8 * i);
        records[i].format = static_cast<uint16_t>(table->readUInt16(error, records[i].offset));
    }
    if (hasEngineError(error)) {
        destroy(map);
        return nullptr;
    }
    map->table = table;
    return map;
}

void CharMap::destroy(CharMap* map)
{
    if (!map)
        return;
    FontTable::release(map->table);
    map->allocator->free(map->allocator, map->records);
    map->allocator->free(map->allocator, map);
}

int32_t CharMap::findEncoding(EngineError* error, uint32_t platform, uint32_t encoding)
{
    int32_t found = -1;
    for (uint32_t i = 0; i < recordCount; ++i) {
        if (table->readUInt16(error, 4 + 8 * i) == platform && table->readUInt16(error, 6 + 8 * i) == encoding)
            found = int32_t(i);
    }
    return hasEngineError(error) ? -1 : found;
}

CharMapSubtable* CharMapSubtable::create(CharMap* map, EngineError* error, int32_t recordIndex)
{
    if (!map) {
        setEngineError(error, ErrorKind::invalidArgument, kCharMapModule, 7);
        return nullptr;
    }
    if (recordIndex < 0 || uint32_t(recordIndex) >= map->recordCount) {
        setEngineError(error, ErrorKind::invalidArgument, kCharMapModule, 1);
        return nullptr;
    }
    const uint16_t format = map->records[recordIndex].format;
    if (format == 14) {
        setEngineError(error, ErrorKind::unsupportedFormat, kCharMapModule, 8);
        return nullptr;
    }
    auto* subtable = createMapped<CharMapSubtable>(map, error, recordIndex);
    if (!subtable)
        return nullptr;
    FontTable* reader = subtable->bytes;
    switch (format) {
    case 0:
        subtable->lookup = lookupFormat0;
        break;
    case 2:
        subtable->lookup = lookupFormat2;
        break;
    case 4: {
        subtable->lookup = lookupFormat4;
        const uint32_t segX2 = reader->readUInt16(error, 6);
        subtable->count = segX2 / 2;
        const uint32_t startsAt = 16 + segX2;
        subtable->lowHint = lastStartAtMost(reader, error, subtable->count, startsAt, 2, 2, 0, 127, 0);
        subtable->middleHint =
            lastStartAtMost(reader, error, subtable->count, startsAt, 2, 2, subtable->lowHint, 255, subtable->lowHint);
        break;
    }
    case 6:
        subtable->lookup = lookupFormat6;
        subtable->lowHint = reader->readUInt16(error, 6);
        subtable->middleHint = reader->readUInt16(error, 8);
        break;
    case 8:
        subtable->lookup = lookupFormat8;
        subtable->count = reader->readUInt32(error, 8204);
        break;
    case 10:
        subtable->lookup = lookupFormat10;
        subtable->lowHint = reader->readUInt32(error, 12);
        subtable->middleHint = reader->readUInt32(error, 16);
        break;
    case 12:
        subtable->lookup = lookupFormat12;
        // The count is the font's word: only the groups that lie inside the subtable are searched.
        const uint32_t fitting = subtable->length < 16 ? 0 : (subtable->length - 16) / 12;
        subtable->count = std::min(reader->readUInt32(error, 12), fitting);
        subtable->lowHint = lastStartAtMost(reader, error, subtable->count, 16, 12, 4, 0, 127, 0);
        subtable->middleHint =
            lastStartAtMost(reader, error, subtable->count, 16, 12, 4, subtable->lowHint, 255, subtable->lowHint);
        break;
    }
    return subtable;
}

void CharMapSubtable::destroy(CharMapSubtable* subtable)
{
    if (subtable)
        destroyMapped(subtable);
}

uint32_t CharMapSubtable::glyphFor(EngineError* error, uint32_t code)
{
    if (hasEngineError(error))
        return 0;
    return lookup(this, error, code);
}

VariationSelectorMap* VariationSelectorMap::create(CharMap* map, EngineError* error, int32_t recordIndex)
{
    if (!map || recordIndex < 0 || uint32_t(recordIndex) >= map->recordCount ||
        map->records[recordIndex].format != 14)
        return nullptr;
    return createMapped<VariationSelectorMap>(map, error, recordIndex);
}

void VariationSelectorMap::destroy(VariationSelectorMap* map)
{
    if (map)
        destroyMapped(map);
}

uint32_t VariationSelectorMap::glyphFor(EngineError* error, CharMapSubtable* ordinary, uint32_t code,
                                        uint32_t selector)
{
    FontTable* t = bytes;
    const uint32_t recordCount = t->readUInt32(error, 6);
    for (uint32_t r = 0; r < recordCount && !hasEngineError(error); ++r) {
        const uint32_t at = 10 + 11 * r;
        if (t->readUInt24(error, at) != selector)
            continue;
        const uint32_t defaultAt = t->readUInt32(error, at + 3);
        const uint32_t nonDefaultAt = t->readUInt32(error, at + 7);
        if (defaultAt) {
            int64_t lo = 0, hi = int64_t(t->readUInt32(error, defaultAt)) - 1;
            while (lo <= hi && !hasEngineError(error)) {
                const int64_t mid = (lo + hi) / 2;
                const uint32_t start = t->readUInt24(error, defaultAt + 4 + 4 * uint32_t(mid));
                const uint32_t extra = t->readUInt8(error, defaultAt + 4 + 4 * uint32_t(mid) + 3);
                if (code < start)
                    hi = mid - 1;
                else if (code > start + extra)
                    lo = mid + 1;
                else
                    return ordinary ? ordinary->glyphFor(error, code) : 0;
            }
        }
        if (nonDefaultAt) {
            int64_t lo = 0, hi = int64_t(t->readUInt32(error, nonDefaultAt)) - 1;
            while (lo <= hi && !hasEngineError(error)) {
                const int64_t mid = (lo + hi) / 2;
                const uint32_t entry = nonDefaultAt + 4 + 5 * uint32_t(mid);
                const uint32_t unicode = t->readUInt24(error, entry);
                if (code < unicode)
                    hi = mid - 1;
                else if (code > unicode)
                    lo = mid + 1;
                else
                    return t->readUInt16(error, entry + 3);
            }
        }
    }
    return 0;
}

} // namespace fonts
