#pragma once

#include <cstdint>

namespace fonts {

// One entry of the engine's locale table: OpenType language system, fallback parent chain and
// casing rules. Entries are interned: compare them by address.
struct LocaleInfo
{
    char language[4];
    char region[3];
    uint8_t flags; // bit 0 right-to-left language, bit 1 Turkic casing
    uint32_t tag;

    static constexpr uint8_t kRightToLeft = 1;
    static constexpr uint8_t kTurkicCasing = 2;

    // The entry with the language only, the default entry for a language, none for the default.
    static const LocaleInfo* parent(const LocaleInfo* entry);
    static const LocaleInfo* key(const LocaleInfo* entry) { return entry; }
    static uint32_t languageSystemTag(const LocaleInfo* entry);
    static bool usesTurkicCasing(const LocaleInfo* entry);
};

// Never null: the default entry when nothing matches. Accepts "-" or "_" separators and skips a
// four-letter script subtag ("zh-Hant-TW").
const LocaleInfo* findLocaleInfo(const char* name, uint32_t length);
const LocaleInfo* lookupLocaleInfo(const char* language, uint32_t languageLength, const char* region,
                                   uint32_t regionLength);
const LocaleInfo* defaultLocaleInfo();

} // namespace fonts
