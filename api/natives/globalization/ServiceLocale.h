#pragma once

#include "api/natives/globalization/LocaleRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace api::locale {

// The locale a service was asked for and the one it actually uses: the closest locale that the
// platform offers for the service keyword ("collation", "calendar" or "numberformat"), or the
// current locale when none is close enough.
class ServiceLocale {
public:
    enum Which { kActual = 1, kRequested = 2 };

    // Null when no actual locale results.
    static std::unique_ptr<ServiceLocale> open(const LocaleRecord* requested, const char* keyword, int32_t& status);

    const LocaleRecord& actual() const { return *actual_; }
    const LocaleRecord& requested() const { return *requested_; }
    // 0 and 1 give the actual locale, 2 the requested one; anything else fails with 6.
    std::unique_ptr<LocaleRecord> get(int32_t which, int32_t& status) const;

private:
    std::unique_ptr<LocaleRecord> requested_;
    std::unique_ptr<LocaleRecord> actual_;
};

// The locales the platform offers, loaded on first need and kept for the process.
const std::vector<std::unique_ptr<LocaleRecord>>& availableLocales();
// Replaces the offered locales (tests stand in a small list); an empty list reloads the
// platform's on next need.
void replaceAvailableLocales(const std::vector<std::string>& identifiers);
void releaseAvailableLocales();

// The locales that a service of `keyword` resolves to themselves, in the platform's order.
std::vector<std::string> serviceLocaleNames(const char* keyword);

// The current locale as a record; the collation service compares with the platform's default.
std::unique_ptr<LocaleRecord> currentLocale(const char* keyword);

} // namespace api::locale
