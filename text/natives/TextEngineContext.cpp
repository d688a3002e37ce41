#include "text/natives/TextEngineContext.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/FontSource.h"
#include "fonts/layout/FallbackFontRegistry.h"
#include "fonts/layout/FontCache.h"
#include "gc/ManualAllocator.h"
#include "text/natives/TextEngineLock.h"

#include <new>

namespace text {

namespace {

gc::ManualAllocator& manualAllocator()
{
    return gc::GCHeap::instance()->manualAllocator();
}

// Exhaustion is the engine's outOfMemory, never a process abort.
void* hostAllocate(fonts::EngineAllocator*, size_t size)
{
    return manualAllocator().alloc(size ? size : 1, gc::ManualAllocator::kCanFail);
}

void hostFree(fonts::EngineAllocator*, void* block)
{
    if (block)
        manualAllocator().free(block);
}

void* hostReallocate(fonts::EngineAllocator*, void* block, size_t size)
{
    return manualAllocator().realloc(block, size ? size : 1, gc::ManualAllocator::kCanFail);
}

// Features 0 to 3 are on.
uint32_t hostQueryFeature(fonts::EngineAllocator*, uint32_t feature)
{
    return feature <= 3 ? 1 : 0;
}

} // namespace

TextEngineContext::TextEngineContext(TextEngineLock& lock)
    : allocator_{{hostAllocate, hostReallocate, hostFree, hostQueryFeature}}, lock_(lock), memoryListener_(*this),
      embeddedFonts_(&allocator_.record)
{
}

TextEngineContext::~TextEngineContext()
{
    if (listening_)
        gc::GCHeap::instance()->removeMemoryStatusListener(&memoryListener_);
    fonts::FontCache::destroy(fontCache_);
    fonts::FallbackFontRegistry::destroy(fallbackRegistry_);
    fonts::FontFace::destroy(defaultFont_);
    if (builtinFallbackFont_)
        builtinFallbackFont_->destroy(builtinFallbackFont_);
}

TextEngineContext* TextEngineContext::create(TextEngineLock& lock, fonts::EngineError* error)
{
    void* block = manualAllocator().alloc(sizeof(TextEngineContext), gc::ManualAllocator::kCanFail);
    if (!block) {
        fonts::setEngineError(error, fonts::ErrorKind::outOfMemory, fonts::EngineModule::host, 1);
        return nullptr;
    }
    auto* context = new (block) TextEngineContext(lock);
    context->fontCache_ = fonts::FontCache::create(context->allocator(), error, nullptr);
    gc::GCHeap::instance()->addMemoryStatusListener(&context->memoryListener_);
    context->listening_ = true;
    context->fallbackRegistry_ = fonts::FallbackFontRegistry::create(context->allocator(), error, context);
    if (fonts::hasEngineError(error)) {
        destroy(context);
        return nullptr;
    }
    fonts::registerDefaultFallbacks(context->fallbackRegistry_, error);
    return context;
}

void TextEngineContext::destroy(TextEngineContext* context)
{
    if (!context)
        return;
    context->~TextEngineContext();
    manualAllocator().free(context);
}

fonts::FontFace* TextEngineContext::requestFont(fonts::EngineAllocator*, fonts::EngineError* error,
                                                const fonts::FontNameRecord* name, int bold, int italic)
{
    const fonts::FontKey key{name->name, int32_t(name->length), bold, italic};
    return fonts::FontCache::findFont(error, fontCache_, key);
}

bool TextEngineContext::embeddedFontRecord(const fonts::FontFace* face, std::string* name, uint32_t* style) const
{
    if (face && face == defaultFont_) {
        name->clear();
        *style = 0;
        return true;
    }
    return embeddedFonts_.describe(face, name, style);
}

fonts::FontFace* TextEngineContext::defaultFont(fonts::EngineError* error)
{
    if (defaultFont_)
        return defaultFont_;
    if (!builtinFallbackFont_)
        builtinFallbackFont_ = fonts::createBuiltinFallbackFont(allocator(), error);
    if (builtinFallbackFont_)
        defaultFont_ = fonts::FontFace::create(allocator(), error, builtinFallbackFont_, 0);
    return defaultFont_;
}

void TextEngineContext::MemoryListener::heapStatusChanged(gc::HeapStatus oldStatus, gc::HeapStatus newStatus)
{
    if (oldStatus != gc::HeapStatus::freeMemoryRequest || newStatus != gc::HeapStatus::freeMemoryRequest)
        return;
    TextEngineGuard guard(context_.lock_, TextEngineLock::kTry);
    if (guard.holds() && context_.fontCache_)
        fonts::FontCache::purge(context_.fontCache_);
}

void offsetForRotation(int32_t x, int32_t y, uint32_t rotation, int32_t dx, int32_t dy, int32_t* outX,
                       int32_t* outY)
{
    switch (rotation) {
    case 1:
        *outX = x - dy, *outY = y + dx;
        break;
    case 2:
        *outX = x - dx, *outY = y - dy;
        break;
    case 3:
        *outX = x + dy, *outY = y - dx;
        break;
    default:
        *outX = x + dx, *outY = y + dy;
        break;
    }
}

} // namespace text
