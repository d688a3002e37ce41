#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

class FontRequestHost;
struct EngineAllocator;
struct LocaleInfo;

struct FontNameRecord
{
    const uint16_t* name;
    uint32_t length;
    uint32_t reserved;
};

struct FallbackFontEntry
{
    const FontNameRecord* font;
    FallbackFontEntry* next;
};

// The fonts one locale falls back to within a list; locales are compared by identity.
struct LocaleFallbackNode
{
    const LocaleInfo* locale;
    FallbackFontEntry* fonts;
    LocaleFallbackNode* next;
};

// Fallback fonts by script code and by character class, per locale.
struct FallbackFontRegistry
{
    static constexpr uint32_t kScriptListCount = 78;
    static constexpr uint32_t kClassListCount = 97;

    EngineAllocator* allocator;
    FontRequestHost* host;
    LocaleFallbackNode* scriptLists[kScriptListCount];
    LocaleFallbackNode* classLists[kClassListCount];

    static FallbackFontRegistry* create(EngineAllocator* allocator, EngineError* error, FontRequestHost* host);
    static void destroy(FallbackFontRegistry* registry);
    // Appends the name to the locale's node of the list; out-of-range lists are ignored.
    static void addScriptFallback(FallbackFontRegistry* registry, EngineError* error, uint32_t script,
                                  const LocaleInfo* locale, const FontNameRecord* name);
    static void addClassFallback(FallbackFontRegistry* registry, EngineError* error, uint32_t characterClass,
                                 const LocaleInfo* locale, const FontNameRecord* name);
    // The locale's node of a list, or null.
    static const LocaleFallbackNode* findNode(const LocaleFallbackNode* list, const LocaleInfo* locale);
};

// Fills a new registry with the built-in lists.
void registerDefaultFallbacks(FallbackFontRegistry* registry, EngineError* error);

} // namespace fonts
