#pragma once

#include "api/natives/globalization/ServiceLocale.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace api::locale {

// Locale-aware string comparison over the platform's collation, with the script's six options.
class Collator {
public:
    enum Option : int32_t {
        kIgnoreCase = 1,
        kIgnoreSymbols = 2,
        kIgnoreKanaType = 4,
        kIgnoreDiacritics = 8,
        kIgnoreCharacterWidth = 16,
        kNumericComparison = 32,
    };

    static std::unique_ptr<Collator> open(const LocaleRecord* requested, int32_t& status);
    ~Collator();

    // 0 sorting (every option off), 1 matching (every ignore option on, numeric off).
    void setMode(int32_t mode, int32_t& status);
    // Symbols and kana types are kept but cannot change a comparison: status 12.
    void setOption(int32_t option, bool on, int32_t& status);
    bool getOption(int32_t option, int32_t& status) const;
    // -1, 0 or 1.
    int32_t compare(std::u16string_view first, std::u16string_view second, int32_t& status);
    bool equals(std::u16string_view first, std::u16string_view second, int32_t& status) { return compare(first, second, status) == 0; }
    const ServiceLocale& locale() const { return *locale_; }

private:
    struct Platform;

    Collator() = default;

    std::unique_ptr<ServiceLocale> locale_;
    std::unique_ptr<Platform> platform_;
    int32_t options_ = 0;
};

// Locale-aware upper- and lower-casing (one character may become several).
class CaseConverter {
public:
    static std::unique_ptr<CaseConverter> open(const LocaleRecord* requested, int32_t& status);

    std::u16string toUpperCase(std::u16string_view text, int32_t& status) const;
    std::u16string toLowerCase(std::u16string_view text, int32_t& status) const;
    const ServiceLocale& locale() const { return *locale_; }

private:
    std::unique_ptr<ServiceLocale> locale_;
};

} // namespace api::locale
