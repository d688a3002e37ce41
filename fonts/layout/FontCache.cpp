#include "fonts/layout/FontCache.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/layout/PostScriptNameMapper.h"
#include "fonts/truetype/SystemFontSource.h"

#include <cstring>

namespace fonts {

namespace {

constexpr EngineModule kCacheModule = EngineModule::cache;

void releaseFonts(FontSource* source, FontFace* face)
{
    FontFace::destroy(face);
    if (source)
        source->destroy(source);
}

} // namespace

FontCache* FontCache::create(EngineAllocator* allocator, EngineError* error, void* platformContext)
{
    auto* cache = allocateRecord<FontCache>(allocator);
    if (!cache) {
        setEngineError(error, ErrorKind::outOfMemory, kCacheModule, 2);
        return nullptr;
    }
    cache->allocator = allocator;
    cache->platformContext = platformContext;
    cache->mapper = PostScriptNameMapper::create(allocator, error);
    return cache;
}

void FontCache::destroy(FontCache* cache)
{
    if (!cache)
        return;
    EngineAllocator* allocator = cache->allocator;
    for (Entry* entry = cache->entries; entry;) {
        Entry* next = entry->next;
        allocator->free(allocator, const_cast<uint16_t*>(entry->key.name));
        releaseFonts(entry->source, entry->face);
        allocator->free(allocator, entry);
        entry = next;
    }
    PostScriptNameMapper::release(cache->mapper);
    allocator->free(allocator, cache);
}

FontFace* FontCache::findFont(EngineError* error, FontCache* cache, const FontKey& requested)
{
    const FontKey key = cache->mapper ? cache->mapper->mapKey(requested) : requested;
    for (Entry* entry = cache->entries; entry; entry = entry->next) {
        if (entry->key.length == key.length && entry->key.bold == key.bold && entry->key.italic == key.italic &&
            std::memcmp(entry->key.name, key.name, sizeof(uint16_t) * size_t(key.length)) == 0)
            return entry->face;
    }
    // The steps run on a cell of their own: the caller's may hold an earlier request's error, and
    // their outcome, not that cell, decides.
    EngineAllocator* allocator = cache->allocator;
    EngineError stepError = 0;
    FontSource* source = SystemFontSource::createSystemFont(allocator, &stepError, cache->platformContext, &key);
    FontFace* face = source ? FontFace::createWithStyle(allocator, &stepError, source, 0, &key) : nullptr;
    if (stepError)
        setEngineError(error, stepError);
    if (!face) {
        releaseFonts(source, nullptr);
        return nullptr;
    }
    // A face nobody owns would leak: without its entry the request fails.
    auto* entry = allocateRecord<Entry>(allocator);
    auto* name = entry ? static_cast<uint16_t*>(allocator->allocate(allocator, sizeof(uint16_t) * size_t(key.length)))
                       : nullptr;
    if (!entry || !name) {
        setEngineError(error, ErrorKind::outOfMemory, kCacheModule, 4);
        allocator->free(allocator, entry);
        releaseFonts(source, face);
        return nullptr;
    }
    std::memcpy(name, key.name, sizeof(uint16_t) * size_t(key.length));
    entry->key = {name, key.length, key.bold, key.italic};
    entry->source = source;
    entry->face = face;
    entry->next = cache->entries;
    cache->entries = entry;
    return face;
}

void FontCache::purge(FontCache* cache)
{
    for (Entry* entry = cache->entries; entry; entry = entry->next)
        entry->face->purgeTableData();
}

} // namespace fonts
