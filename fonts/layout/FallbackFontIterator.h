#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct FallbackFontEntry;
struct FallbackFontRegistry;
struct FontFace;
struct LocaleInfo;

// Walks the fallback lists for one cluster: the per-script list along the locale's parent chain,
// then the per-class list of the cluster's first code along the same chain.
struct FallbackFontIterator
{
    static constexpr uint32_t kScriptStageOver = 78;

    EngineAllocator* allocator;
    EngineError* error;
    FallbackFontRegistry* registry;
    uint32_t script;
    uint32_t characterClass;
    const FallbackFontEntry* current;
    const LocaleInfo* startLocale;
    const LocaleInfo* nextLocale;
    bool chainEnded;
    int bold;
    int italic;

    // The run's style reaches the host as bold and italic flags.
    static FallbackFontIterator* create(FallbackFontRegistry* registry, uint32_t script, uint32_t code,
                                        const LocaleInfo* locale, int bold, int italic, EngineError* error);
    static void release(FallbackFontIterator* iterator);
    bool hasMore() const { return current != nullptr; }
    // The next face, or null when the host cannot open the named font (the walk goes on).
    FontFace* next();

private:
    void advance();
    bool matchList(const struct LocaleFallbackNode* list);
};

} // namespace fonts
