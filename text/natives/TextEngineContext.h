#pragma once

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/EngineError.h"
#include "fonts/layout/FontRequestHost.h"
#include "gc/GCHeap.h"
#include "text/natives/EmbeddedEngineFonts.h"

#include <cstdint>

namespace fonts {
struct FallbackFontRegistry;
struct FontCache;
struct FontFace;
struct FontSource;
}

namespace text {

class TextEngineLock;

// The font engine's host: its allocator over the heap's manual allocator, system fonts by name,
// the built-in fallback lists, the default font, and the purge of font tables when the heap asks
// for memory. One per process, kept by TextEngineGlobals.
class TextEngineContext : public fonts::FontRequestHost
{
public:
    // Null with the error in the cell when a part could not be made.
    static TextEngineContext* create(TextEngineLock& lock, fonts::EngineError* error);
    static void destroy(TextEngineContext* context);

    fonts::FontFace* requestFont(fonts::EngineAllocator* allocator, fonts::EngineError* error,
                                 const fonts::FontNameRecord* name, int bold, int italic) override;
    // The face of the built-in fallback font, opened on first use; null with the error in the cell.
    fonts::FontFace* defaultFont(fonts::EngineError* error);

    // The faces of movies' embedded font files.
    EmbeddedEngineFonts& embeddedFonts() { return embeddedFonts_; }
    // The player font record of a face that is no system font: the name and style of an embedded
    // font, or an empty name for the default font; false for any other face.
    bool embeddedFontRecord(const fonts::FontFace* face, std::string* name, uint32_t* style) const;

    fonts::EngineAllocator* allocator() { return &allocator_.record; }
    fonts::FontCache* fontCache() const { return fontCache_; }
    fonts::FallbackFontRegistry* fallbackRegistry() const { return fallbackRegistry_; }
    // Held around engine calls, so that the memory listener does not purge tables in use.
    TextEngineLock& lock() const { return lock_; }

private:
    // Purges font tables when the heap asks for memory, unless another thread is in the engine.
    class MemoryListener : public gc::OOMListener
    {
    public:
        explicit MemoryListener(TextEngineContext& context) : context_(context) {}
        void heapStatusChanged(gc::HeapStatus oldStatus, gc::HeapStatus newStatus) override;

    private:
        TextEngineContext& context_;
    };

    struct HostAllocator
    {
        fonts::EngineAllocator record;
    };

    explicit TextEngineContext(TextEngineLock& lock);
    ~TextEngineContext();

    HostAllocator allocator_;
    TextEngineLock& lock_;
    fonts::FontCache* fontCache_ = nullptr;
    fonts::FallbackFontRegistry* fallbackRegistry_ = nullptr;
    fonts::FontSource* builtinFallbackFont_ = nullptr;
    fonts::FontFace* defaultFont_ = nullptr;
    MemoryListener memoryListener_;
    bool listening_ = false;
    EmbeddedEngineFonts embeddedFonts_;
};

// Offsets (dx, dy) turned by a text rotation code, added to (x, y).
void offsetForRotation(int32_t x, int32_t y, uint32_t rotation, int32_t dx, int32_t dy, int32_t* outX,
                       int32_t* outY);

} // namespace text
