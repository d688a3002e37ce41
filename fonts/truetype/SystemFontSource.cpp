#include "fonts/truetype/SystemFontSource.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/FontTag.h"
#include "platform/host/cg/Font.h"

#include <cstring>

namespace fonts {

namespace {

constexpr EngineModule kSystemModule = EngineModule::systemFont;

SystemFontSource* asSystem(FontSource* source)
{
    return static_cast<SystemFontSource*>(source);
}

SystemFontSource::CachedTable* findCached(SystemFontSource* source, uint32_t tag)
{
    for (auto* node = source->tables; node; node = node->next) {
        if (node->tag == tag)
            return node;
    }
    return nullptr;
}

const uint8_t* systemTableData(EngineError* error, FontSource* base, uint32_t, uint32_t tag, uint32_t* length)
{
    *length = 0;
    if (hasEngineError(error))
        return nullptr;
    SystemFontSource* source = asSystem(base);
    SystemFontSource::CachedTable* node = findCached(source, tag);
    if (!node) {
        const auto font = source->openPlatformFont(error);
        std::unique_ptr<std::vector<uint8_t>> data = font ? font->copyTableForTag(tag) : nullptr;
        if (data) {
            node = allocateRecord<SystemFontSource::CachedTable>(source->allocator);
            if (!node) {
                setEngineError(error, ErrorKind::outOfMemory, kSystemModule, 1);
                return nullptr;
            }
            node->tag = tag;
            node->data = data.release();
            node->next = source->tables;
            source->tables = node;
        }
    }
    if (!node || hasEngineError(error))
        return nullptr;
    *length = uint32_t(node->data->size());
    // A table of length 0 still has an address.
    static const uint8_t kEmpty = 0;
    return node->data->empty() ? &kEmpty : node->data->data();
}

int systemHasTable(EngineError* error, FontSource* base, uint32_t, uint32_t tag)
{
    SystemFontSource* source = asSystem(base);
    if (findCached(source, tag))
        return 1;
    const auto font = source->openPlatformFont(error);
    if (!font)
        return 0;
    const auto tags = font->copyTableTags();
    if (!tags)
        return 0;
    for (uint32_t listed : *tags) {
        if (listed == tag)
            return 1;
    }
    return 0;
}

uint32_t systemTableLength(EngineError* error, FontSource* source, uint32_t faceIndex, uint32_t tag)
{
    uint32_t length = 0;
    systemTableData(error, source, faceIndex, tag, &length);
    return length;
}

// Tables that mapped blocks still point into stay until the blocks are unmapped.
void systemReleaseCachedTables(FontSource* base)
{
    SystemFontSource* source = asSystem(base);
    SystemFontSource::CachedTable** link = &source->tables;
    while (SystemFontSource::CachedTable* node = *link) {
        if (node->mappedBlocks > 0) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        delete node->data;
        source->allocator->free(source->allocator, node);
    }
}

void systemDestroy(FontSource* base)
{
    if (!base)
        return;
    SystemFontSource* source = asSystem(base);
    for (auto* node = source->tables; node;) {
        auto* next = node->next;
        delete node->data;
        source->allocator->free(source->allocator, node);
        node = next;
    }
    source->allocator->free(source->allocator, source->name);
    source->allocator->free(source->allocator, source);
}

void systemNoteMappedBlocks(FontSource* base, uint32_t, uint32_t tag, int delta)
{
    if (SystemFontSource::CachedTable* node = findCached(asSystem(base), tag))
        node->mappedBlocks += delta;
}

} // namespace

std::unique_ptr<platform::cg::Font> SystemFontSource::openPlatformFont(EngineError* error) const
{
    auto font = platform::cg::Font::createWithFontName(std::u16string(name, name + nameLength));
    if (!font)
        setEngineError(error, ErrorKind::platformFontFailed, kSystemModule, 2);
    return font;
}

FontSource* SystemFontSource::createSystemFont(EngineAllocator* allocator, EngineError* error, void*,
                                               const FontKey* key)
{
    if (!key || !key->name || key->length <= 0) {
        setEngineError(error, ErrorKind::platformFontFailed, kSystemModule, 3);
        return nullptr;
    }
    const std::u16string name(key->name, key->name + key->length);
    const auto font = platform::cg::Font::createWithFontName(name);
    if (!font) {
        setEngineError(error, ErrorKind::platformFontFailed, kSystemModule, 4);
        return nullptr;
    }
    const auto tags = font->copyTableTags();
    if (!tags) {
        setEngineError(error, ErrorKind::badFontData, kSystemModule, 5);
        return nullptr;
    }
    bool outlines = false;
    for (uint32_t tag : *tags)
        outlines = outlines || tag == fontTag("CFF ") || tag == fontTag("glyf");
    if (!outlines) {
        setEngineError(error, ErrorKind::badFontData, kSystemModule, 6);
        return nullptr;
    }
    auto* source = allocateRecord<SystemFontSource>(allocator);
    auto* units = static_cast<uint16_t*>(allocator->allocate(allocator, sizeof(uint16_t) * size_t(key->length)));
    if (!source || !units) {
        setEngineError(error, ErrorKind::outOfMemory, kSystemModule, 7);
        allocator->free(allocator, source);
        allocator->free(allocator, units);
        return nullptr;
    }
    std::memcpy(units, key->name, sizeof(uint16_t) * size_t(key->length));
    source->kind = kSystem;
    source->getTableData = systemTableData;
    source->hasTable = systemHasTable;
    source->tableLength = systemTableLength;
    source->openTable = FontSource::openTableReader;
    source->releaseCachedTables = systemReleaseCachedTables;
    source->destroy = systemDestroy;
    source->noteMappedBlocks = systemNoteMappedBlocks;
    source->allocator = allocator;
    source->name = units;
    source->nameLength = uint32_t(key->length);
    return source;
}

bool platformFontOf(FontSource* source, std::unique_ptr<platform::cg::Font>* font)
{
    if (!source || source->kind != FontSource::kSystem)
        return false;
    EngineError dropped = 0;
    *font = asSystem(source)->openPlatformFont(&dropped);
    return *font != nullptr;
}

bool platformFontOf(FontFace* face, std::unique_ptr<platform::cg::Font>* font)
{
    return face && platformFontOf(face->source, font);
}

} // namespace fonts
