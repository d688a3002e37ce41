#include "fonts/core/FontSource.h"

#include "fonts/core/BuiltinFallbackFontData.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"

namespace fonts {

namespace {

constexpr EngineModule kSourceModule = EngineModule::source;

uint32_t readBigEndian16(EngineError* error, const FontSource* source, uint64_t offset)
{
    if (offset + 2 > source->dataLength) {
        setEngineError(error, ErrorKind::truncatedData, kSourceModule, 1);
        return 0;
    }
    const uint8_t* p = source->data + offset;
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t readBigEndian32(EngineError* error, const FontSource* source, uint64_t offset)
{
    if (offset + 4 > source->dataLength) {
        setEngineError(error, ErrorKind::truncatedData, kSourceModule, 2);
        return 0;
    }
    const uint8_t* p = source->data + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct TableRecord
{
    bool found;
    uint32_t offset;
    uint32_t length;
};

TableRecord findTableRecord(EngineError* error, const FontSource* source, uint32_t faceIndex, uint32_t tag)
{
    uint32_t directory = 0;
    if (source->isCollection)
        directory = FontSource::readSfntHeader(error, source, faceIndex).directoryOffset;
    const uint32_t count = readBigEndian16(error, source, uint64_t{directory} + 4);
    for (uint32_t i = 0; i < count && !hasEngineError(error); ++i) {
        const uint64_t record = uint64_t{directory} + 12 + 16 * uint64_t{i};
        if (readBigEndian32(error, source, record) == tag)
            return {true, readBigEndian32(error, source, record + 8), readBigEndian32(error, source, record + 12)};
    }
    return {false, 0, 0};
}

const uint8_t* memoryTableData(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag,
                               uint32_t* length)
{
    *length = 0;
    const TableRecord record = findTableRecord(error, source, faceIndex, tag);
    if (!record.found || hasEngineError(error))
        return nullptr;
    if (record.offset >= source->dataLength || record.length > source->dataLength - record.offset) {
        setEngineError(error, ErrorKind::badFontData, kSourceModule, 3);
        return nullptr;
    }
    *length = record.length;
    return source->data + record.offset;
}

int memoryHasTable(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag)
{
    return findTableRecord(error, source, faceIndex, tag).found ? 1 : 0;
}

uint32_t memoryTableLength(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag)
{
    return findTableRecord(error, source, faceIndex, tag).length;
}

void memoryReleaseCachedTables(FontSource*) {}

void memoryDestroy(FontSource* source)
{
    if (source)
        source->allocator->free(source->allocator, source);
}

} // namespace

SfntHeader FontSource::readSfntHeader(EngineError* error, const FontSource* source, uint32_t faceIndex)
{
    SfntHeader header{};
    if (hasEngineError(error))
        return header;
    header.fontCount = 1;
    uint32_t directory = 0;
    uint32_t version = readBigEndian32(error, source, 0);
    if (version == fontTag("ttcf")) {
        header.isCollection = 1;
        header.fontCount = readBigEndian32(error, source, 8);
        directory = faceIndex < header.fontCount ? readBigEndian32(error, source, 12 + 4 * uint64_t{faceIndex}) : 0;
        version = readBigEndian32(error, source, directory);
    }
    if (version == 0x00010000 || version == fontTag("OTTO") || version == fontTag("true") ||
        version == fontTag("typ1")) {
        header.faceIndex = faceIndex;
        header.version = version;
        header.directoryOffset = directory;
        header.tableCount = static_cast<uint16_t>(readBigEndian16(error, source, uint64_t{directory} + 4));
    }
    return header;
}

FontSource* FontSource::createFromMemory(EngineAllocator* allocator, EngineError* error, const uint8_t* bytes,
                                         uint32_t length, uint32_t kind, uint32_t* fontCount)
{
    auto* source = allocateRecord<FontSource>(allocator);
    if (!source) {
        setEngineError(error, ErrorKind::outOfMemory, kSourceModule, 4);
        return nullptr;
    }
    source->kind = kind;
    source->getTableData = memoryTableData;
    source->hasTable = memoryHasTable;
    source->tableLength = memoryTableLength;
    source->openTable = FontSource::openTableReader;
    source->releaseCachedTables = memoryReleaseCachedTables;
    source->destroy = memoryDestroy;
    source->allocator = allocator;
    source->data = bytes;
    source->dataLength = length;
    const SfntHeader header = readSfntHeader(error, source, 0);
    source->isCollection = header.isCollection;
    if (header.isCollection && header.fontCount == 0) {
        setEngineError(error, ErrorKind::badFontData, kSourceModule, 5);
        memoryDestroy(source);
        return nullptr;
    }
    if (fontCount)
        *fontCount = header.fontCount;
    return source;
}

FontTable* FontSource::openTableReader(EngineAllocator* allocator, EngineError* error, FontSource* source,
                                       uint32_t faceIndex, uint32_t tag)
{
    auto* table = allocateRecord<FontTable>(allocator);
    if (!table) {
        setEngineError(error, ErrorKind::outOfMemory, kSourceModule, 6);
        return nullptr;
    }
    table->allocator = allocator;
    table->source = source;
    table->faceIndex = faceIndex;
    table->tag = tag;
    table->dataLength = -1;
    if (!source->hasTable(error, source, faceIndex, tag)) {
        FontTable::release(table);
        return nullptr;
    }
    return table;
}

FontSource* createBuiltinFallbackFont(EngineAllocator* allocator, EngineError* error)
{
    if (hasEngineError(error))
        return nullptr;
    return FontSource::createFromMemory(allocator, error, kBuiltinFallbackFont, kBuiltinFallbackFontLength,
                                        FontSource::kMemory, nullptr);
}

} // namespace fonts
