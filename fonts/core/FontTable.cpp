#include "fonts/core/FontTable.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontSource.h"

namespace fonts {

namespace {
constexpr EngineModule kTableModule = EngineModule::table;
}

FontTable* FontTable::createOverMemory(EngineAllocator* allocator, EngineError* error, const uint8_t* bytes,
                                       uint32_t length)
{
    auto* table = allocateRecord<FontTable>(allocator);
    if (!table) {
        setEngineError(error, ErrorKind::outOfMemory, kTableModule, 1);
        return nullptr;
    }
    table->allocator = allocator;
    table->data = bytes;
    table->dataLength = length;
    return table;
}

void FontTable::release(FontTable* table)
{
    if (table)
        table->allocator->free(table->allocator, table);
}

bool FontTable::ensureData(EngineError* error)
{
    if (data)
        return true;
    if (!source)
        return false;
    uint32_t fetched = 0;
    data = source->getTableData(error, source, faceIndex, tag, &fetched);
    if (!data)
        return false;
    dataLength = fetched;
    return true;
}

const uint8_t* FontTable::bytesAt(EngineError* error, uint32_t offset, uint32_t width)
{
    if (!ensureData(error) || uint64_t{offset} + width > uint64_t(dataLength)) {
        setEngineError(error, ErrorKind::truncatedData, kTableModule, 2);
        return nullptr;
    }
    return data + offset;
}

uint32_t FontTable::readUInt8(EngineError* error, uint32_t offset)
{
    const uint8_t* p = bytesAt(error, offset, 1);
    return p ? p[0] : 0;
}

int32_t FontTable::readInt8(EngineError* error, uint32_t offset)
{
    return static_cast<int8_t>(readUInt8(error, offset));
}

uint32_t FontTable::readUInt16(EngineError* error, uint32_t offset)
{
    const uint8_t* p = bytesAt(error, offset, 2);
    return p ? (uint32_t(p[0]) << 8) | p[1] : 0;
}

int32_t FontTable::readInt16(EngineError* error, uint32_t offset)
{
    return static_cast<int16_t>(readUInt16(error, offset));
}

uint32_t FontTable::readUInt24(EngineError* error, uint32_t offset)
{
    const uint8_t* p = bytesAt(error, offset, 3);
    return p ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2] : 0;
}

uint32_t FontTable::readUInt32(EngineError* error, uint32_t offset)
{
    const uint8_t* p = bytesAt(error, offset, 4);
    return p ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3] : 0;
}

int32_t FontTable::readInt32(EngineError* error, uint32_t offset)
{
    return static_cast<int32_t>(readUInt32(error, offset));
}

void FontTable::mapBlock(EngineError* error, TableBlock* block)
{
    if (block->mapped)
        unmapBlock(block);
    block->bytes = nullptr;
    if (!ensureData(error)) {
        setEngineError(error, ErrorKind::truncatedData, kTableModule, 3);
        block->length = 0;
        return;
    }
    const int64_t tableLength = dataLength;
    if (block->length == -1)
        block->length = tableLength;
    if (block->offset > tableLength) {
        setEngineError(error, ErrorKind::truncatedData, kTableModule, 4);
        block->length = 0;
        return;
    }
    if (block->length > tableLength - block->offset)
        block->length = tableLength - block->offset;
    if (block->length > 0) {
        block->bytes = data + block->offset;
        block->mapped = true;
        ++openBlocks;
        if (source && source->noteMappedBlocks)
            source->noteMappedBlocks(source, faceIndex, tag, 1);
    }
}

void FontTable::unmapBlock(TableBlock* block)
{
    if (!block->mapped)
        return;
    block->mapped = false;
    block->bytes = nullptr;
    --openBlocks;
    if (source && source->noteMappedBlocks)
        source->noteMappedBlocks(source, faceIndex, tag, -1);
}

void FontTable::discardData()
{
    // Mapped blocks point into the data: it stays until they are unmapped.
    if (source && openBlocks == 0)
        data = nullptr;
}

uint32_t FontTable::length()
{
    if (dataLength < 0) {
        EngineError dropped = 0;
        dataLength = source ? source->tableLength(&dropped, source, faceIndex, tag) : 0;
    }
    return static_cast<uint32_t>(dataLength);
}

} // namespace fonts
