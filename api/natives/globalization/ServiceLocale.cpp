#include "api/natives/globalization/ServiceLocale.h"

#include "api/natives/globalization/GlobalizationStatus.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>

#include <cstring>
#include <map>
#include <mutex>

namespace api::locale {
namespace {

std::vector<std::unique_ptr<LocaleRecord>>& offeredLocales()
{
    static std::vector<std::unique_ptr<LocaleRecord>> list;
    return list;
}

// Workers' players ask from their own threads: the offered list is filled, and each service's
// names are stored, under these.
std::mutex& offeredLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex& namesLock()
{
    static std::mutex lock;
    return lock;
}

// Every offered locale is matched against every other, so each service's list is worked out once.
std::map<std::string, std::vector<std::string>>& namesByService()
{
    static std::map<std::string, std::vector<std::string>> names;
    return names;
}

// The platform names locales with "_" between subtags; a record's tag uses "-".
std::string platformIdOf(const std::string& tag)
{
    std::string id = tag;
    for (size_t i = 0; i < id.size() && id[i] != '@'; ++i) {
        if (id[i] == '-')
            id[i] = '_';
    }
    return id;
}

void addOffered(const std::string& identifier)
{
    if (identifier.size() > 1024)
        return;
    std::unique_ptr<LocaleRecord> record = LocaleRecord::create(identifier.c_str());
    record->setPlatformLocale(platformIdOf(record->name()));
    offeredLocales().push_back(std::move(record));
}

bool platformKnowsCalendar(const std::string& localeId, const std::string& calendar)
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> calendars(
        icu::Calendar::getKeywordValuesForLocale("calendar", icu::Locale(localeId.c_str()), false, error));
    if (U_FAILURE(error) || !calendars)
        return false;
    while (const char* name = calendars->next(nullptr, error)) {
        if (calendar == name)
            return true;
    }
    return false;
}

// The request's keywords appended to the matched locale's tag, with the calendar names of the
// script API mapped to the platform's and calendars the platform lacks left out.
std::string keywordsForPlatform(const LocaleRecord& request, const std::string& matchedId)
{
    std::string kept;
    for (const std::string& key : request.keywords()) {
        int32_t ignored = 0;
        std::string value = request.keywordValue(key, ignored);
        if (key == "calendar") {
            if (value == "arabic")
                value = "islamic";
            else if (value == "civil-arabic")
                value = "islamic-civil";
            else if (value == "thai-buddhist")
                value = "buddhist";
            if (!platformKnowsCalendar(matchedId, value))
                continue;
        }
        kept += (kept.empty() ? "" : ";") + key + "=" + value;
    }
    return kept.empty() ? std::string() : "@" + kept;
}

} // namespace

const std::vector<std::unique_ptr<LocaleRecord>>& availableLocales()
{
    std::lock_guard<std::mutex> hold(offeredLock());
    auto& list = offeredLocales();
    if (list.empty()) {
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i)
            addOffered(locales[i].getName());
    }
    return list;
}

void replaceAvailableLocales(const std::vector<std::string>& identifiers)
{
    std::scoped_lock hold(offeredLock(), namesLock());
    offeredLocales().clear();
    namesByService().clear();
    for (const std::string& identifier : identifiers)
        addOffered(identifier);
}

void releaseAvailableLocales()
{
    std::scoped_lock hold(offeredLock(), namesLock());
    offeredLocales().clear();
    namesByService().clear();
}

std::unique_ptr<LocaleRecord> currentLocale(const char* keyword)
{
    const char* id = icu::Locale::getDefault().getName();
    std::unique_ptr<LocaleRecord> record = LocaleRecord::create(id);
    if (!keyword || std::strcmp(keyword, "collation") != 0)
        record->setPlatformLocale(id);
    return record;
}

std::unique_ptr<ServiceLocale> ServiceLocale::open(const LocaleRecord* requested, const char* keyword, int32_t& status)
{
    auto pair = std::make_unique<ServiceLocale>();
    pair->requested_ = requested ? requested->clone() : LocaleRecord::create(nullptr);
    const LocaleRecord& request = *pair->requested_;
    if (!requested || request.name() == "i-default" || request.name().empty()) {
        pair->actual_ = currentLocale(keyword);
        return pair;
    }
    const LocaleRecord* best = nullptr;
    int32_t bestScore = -1;
    for (const auto& offered : availableLocales()) {
        int32_t score = LocaleRecord::matchScore(request, *offered, keyword);
        if (score > bestScore) {
            bestScore = score;
            best = offered.get();
        }
    }
    if (best && bestScore >= 0xc000) {
        if (!request.hasKeywords()) {
            pair->actual_ = best->clone();
            if (bestScore < 0xe400)
                mergeStatus(status, kUsingFallbackWarning);
        } else {
            std::string tag = best->name() + keywordsForPlatform(request, best->platformLocale());
            pair->actual_ = LocaleRecord::create(tag.c_str());
            pair->actual_->setPlatformLocale(platformIdOf(pair->actual_->name()));
        }
        return pair;
    }
    pair->actual_ = currentLocale(keyword);
    if (!statusFailed(status))
        mergeStatus(status, kUsingDefaultWarning);
    return pair;
}

std::unique_ptr<LocaleRecord> ServiceLocale::get(int32_t which, int32_t& status) const
{
    if (which == 0 || which == kActual)
        return actual_->clone();
    if (which == kRequested)
        return requested_->clone();
    mergeStatus(status, kIllegalArgument);
    return nullptr;
}

std::vector<std::string> serviceLocaleNames(const char* keyword)
{
    const std::string service = keyword ? keyword : "";
    {
        std::lock_guard<std::mutex> hold(namesLock());
        const auto known = namesByService().find(service);
        if (known != namesByService().end())
            return known->second;
    }
    std::vector<std::string> names;
    for (const auto& offered : availableLocales()) {
        int32_t ignored = 0;
        std::unique_ptr<ServiceLocale> pair = ServiceLocale::open(offered.get(), keyword, ignored);
        if (pair && pair->actual().name() == offered->name())
            names.push_back(offered->name());
    }
    std::lock_guard<std::mutex> hold(namesLock());
    namesByService()[service] = names;
    return names;
}

} // namespace api::locale
