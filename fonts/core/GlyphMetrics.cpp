#include "fonts/core/AdvanceMetrics.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/GlyphLocations.h"
#include "fonts/core/KernTable.h"

namespace fonts {

namespace {
constexpr EngineModule kMetricsModule = EngineModule::metrics;
}

AdvanceMetrics* AdvanceMetrics::create(EngineAllocator* allocator, EngineError* error, FontTable* table,
                                       uint32_t count)
{
    auto* metrics = allocateRecord<AdvanceMetrics>(allocator);
    if (!metrics) {
        setEngineError(error, ErrorKind::outOfMemory, kMetricsModule, 1);
        return nullptr;
    }
    metrics->allocator = allocator;
    metrics->table = table;
    metrics->longMetricCount = static_cast<uint16_t>(count);
    if (count)
        metrics->lastAdvance = static_cast<uint16_t>(table->readUInt16(error, 4 * (count - 1)));
    return metrics;
}

void AdvanceMetrics::destroy(AdvanceMetrics* metrics)
{
    if (metrics)
        metrics->allocator->free(metrics->allocator, metrics);
}

uint32_t AdvanceMetrics::advance(EngineError* error, uint32_t glyph)
{
    return glyph < longMetricCount ? table->readUInt16(error, 4 * glyph) : lastAdvance;
}

int32_t AdvanceMetrics::sideBearing(EngineError* error, uint32_t glyph)
{
    if (glyph < longMetricCount)
        return table->readInt16(error, 4 * glyph + 2);
    return table->readInt16(error, 2 * glyph + 2 * longMetricCount);
}

GlyphLocations* GlyphLocations::create(EngineAllocator* allocator, EngineError* error, FontTable* loca,
                                       FontTable* glyf)
{
    if (!loca || !glyf) {
        setEngineError(error, ErrorKind::invalidArgument, kMetricsModule, 2);
        return nullptr;
    }
    auto* locations = allocateRecord<GlyphLocations>(allocator);
    if (!locations) {
        setEngineError(error, ErrorKind::outOfMemory, kMetricsModule, 3);
        return nullptr;
    }
    locations->allocator = allocator;
    locations->glyf = glyf;
    locations->loca = loca;
    return locations;
}

void GlyphLocations::destroy(GlyphLocations* locations)
{
    if (locations)
        locations->allocator->free(locations->allocator, locations);
}

GlyphBounds GlyphLocations::glyphBounds(EngineError* error, bool longOffsets, uint32_t glyph)
{
    const uint32_t start = longOffsets ? loca->readUInt32(error, 4 * glyph) : 2 * loca->readUInt16(error, 2 * glyph);
    const uint32_t end =
        longOffsets ? loca->readUInt32(error, 4 * (glyph + 1)) : 2 * loca->readUInt16(error, 2 * (glyph + 1));
    if (start == end)
        return {0, 0, 0, 0};
    return {glyf->readInt16(error, start + 2), glyf->readInt16(error, start + 4), glyf->readInt16(error, start + 6),
            glyf->readInt16(error, start + 8)};
}

KernTable* KernTable::create(EngineAllocator* allocator, EngineError* error, FontTable* table)
{
    const uint32_t head = table->readUInt32(error, 0);
    bool apple = false;
    uint32_t count = 0, at = 0;
    if (head == 0x00010000) {
        apple = true;
        count = table->readUInt32(error, 4);
        at = 8;
    } else if (head > 0xFFFF) {
        setEngineError(error, ErrorKind::badFontData, kMetricsModule, 4);
        return nullptr;
    } else {
        count = head & 0xFFFF;
        at = 4;
    }
    if (count == 0 || hasEngineError(error))
        return nullptr;
    // A count larger than the table could hold is cut to what the table can hold.
    const uint32_t fitting = table->length() / 6;
    if (count > fitting)
        count = fitting;
    auto* kern = allocateRecord<KernTable>(allocator);
    auto* subtables = static_cast<Subtable*>(allocateZeroed(allocator, sizeof(Subtable) * (count ? count : 1)));
    if (!kern || !subtables) {
        setEngineError(error, ErrorKind::outOfMemory, kMetricsModule, 5);
        allocator->free(allocator, kern);
        allocator->free(allocator, subtables);
        return nullptr;
    }
    kern->allocator = allocator;
    kern->table = table;
    kern->subtableCount = count;
    kern->subtables = subtables;
    bool usable = false;
    for (uint32_t i = 0; i < count && !hasEngineError(error); ++i) {
        Subtable& s = subtables[i];
        s.start = int32_t(at);
        uint32_t length, data = 0;
        if (apple) {
            length = table->readUInt32(error, at);
            const uint32_t coverage = table->readUInt16(error, at + 4);
            s.format = int32_t(coverage & 0xFF);
            if ((coverage & 0xC000) == 0 && table->readUInt16(error, at + 6) == 0)
                data = at + 8;
        } else {
            length = table->readUInt16(error, at + 2);
            const uint32_t coverage = table->readUInt16(error, at + 4);
            s.format = int32_t(coverage >> 8);
            if ((coverage & 7) == 1)
                data = at + 6;
        }
        if (data && s.format == 0) {
            s.lastPairIndex = int32_t(table->readUInt16(error, data)) - 1;
            data += 8;
        } else if (data && s.format == 2) {
            s.lastPairIndex = -1;
        } else {
            data = 0;
        }
        s.dataOffset = int32_t(data);
        usable = usable || data != 0;
        if (length == 0)
            break;
        at += length;
    }
    if (!usable || hasEngineError(error)) {
        destroy(kern);
        return nullptr;
    }
    return kern;
}

void KernTable::destroy(KernTable* table)
{
    if (!table)
        return;
    table->allocator->free(table->allocator, table->subtables);
    table->allocator->free(table->allocator, table);
}

void KernTable::pairKerning(EngineError* error, uint32_t left, uint32_t right, int32_t* x, int32_t* y)
{
    int32_t sum = 0;
    for (uint32_t i = 0; i < subtableCount; ++i) {
        const Subtable& s = subtables[i];
        if (s.dataOffset == 0)
            continue;
        const uint32_t data = uint32_t(s.dataOffset);
        if (s.format == 0) {
            const uint32_t key = (left << 16) | (right & 0xFFFF);
            int64_t lo = 0, hi = s.lastPairIndex;
            while (lo <= hi && !hasEngineError(error)) {
                const int64_t mid = (lo + hi) / 2;
                const uint32_t pair = data + 6 * uint32_t(mid);
                const uint32_t found = table->readUInt32(error, pair);
                if (key < found) {
                    hi = mid - 1;
                } else if (key > found) {
                    lo = mid + 1;
                } else {
                    sum += table->readInt16(error, pair + 4);
                    break;
                }
            }
        } else if (s.format == 2) {
            const uint32_t start = uint32_t(s.start);
            const uint32_t leftClasses = start + table->readUInt16(error, data + 2);
            const uint32_t rightClasses = start + table->readUInt16(error, data + 4);
            const uint32_t leftFirst = table->readUInt16(error, leftClasses);
            const uint32_t leftCount = table->readUInt16(error, leftClasses + 2);
            const uint32_t rightFirst = table->readUInt16(error, rightClasses);
            const uint32_t rightCount = table->readUInt16(error, rightClasses + 2);
            if (left < leftFirst || left - leftFirst >= leftCount || right < rightFirst ||
                right - rightFirst >= rightCount)
                continue;
            const uint32_t leftValue = table->readUInt16(error, leftClasses + 4 + 2 * (left - leftFirst));
            const uint32_t rightValue = table->readUInt16(error, rightClasses + 4 + 2 * (right - rightFirst));
            sum += table->readInt16(error, leftValue + rightValue + start);
        }
    }
    *x = sum;
    *y = 0;
}

} // namespace fonts
