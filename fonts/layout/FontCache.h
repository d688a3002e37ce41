#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FontKey.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FontFace;
struct FontSource;
struct PostScriptNameMapper;

// The system fonts a host context has opened, each opened once, by PostScript name and style.
struct FontCache
{
    struct Entry
    {
        FontKey key; // the name is the cache's own copy
        FontSource* source;
        FontFace* face;
        Entry* next;
    };

    EngineAllocator* allocator;
    PostScriptNameMapper* mapper; // null when it could not be made
    void* platformContext;
    Entry* entries; // newest first

    static FontCache* create(EngineAllocator* allocator, EngineError* error, void* platformContext);
    static void destroy(FontCache* cache);
    // Null with the error in the cell; a failed request caches nothing, so the next one retries.
    static FontFace* findFont(EngineError* error, FontCache* cache, const FontKey& key);
    // Shrinks every cached face to what it needs; entries stay.
    static void purge(FontCache* cache);
};

} // namespace fonts
