#include "api/natives/globalization/Collator.h"

#include "api/natives/globalization/GlobalizationStatus.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace api::locale {
namespace {

constexpr int32_t kAllOptions = Collator::kIgnoreCase | Collator::kIgnoreSymbols | Collator::kIgnoreKanaType |
                                Collator::kIgnoreDiacritics | Collator::kIgnoreCharacterWidth | Collator::kNumericComparison;

icu::Locale collationLocaleOf(const ServiceLocale& locale)
{
    const std::string& id = locale.actual().platformLocale();
    return id.empty() ? icu::Locale::getDefault() : icu::Locale(id.c_str());
}

// Full-width forms compare as their ASCII and space counterparts.
icu::UnicodeString foldWidth(std::u16string_view text)
{
    icu::UnicodeString folded(text.data(), int32_t(text.size()));
    for (int32_t i = 0; i < folded.length(); ++i) {
        char16_t c = folded.charAt(i);
        if (c >= 0xff01 && c <= 0xff5e)
            folded.setCharAt(i, char16_t(c - 0xfee0));
        else if (c == 0x3000)
            folded.setCharAt(i, u' ');
    }
    return folded;
}

} // namespace

struct Collator::Platform {
    std::unique_ptr<icu::Collator> collator;
};

Collator::~Collator() = default;

std::unique_ptr<Collator> Collator::open(const LocaleRecord* requested, int32_t& status)
{
    std::unique_ptr<ServiceLocale> locale = ServiceLocale::open(requested, "collation", status);
    if (!locale)
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> platform(icu::Collator::createInstance(collationLocaleOf(*locale), error));
    if (U_FAILURE(error) || !platform) {
        mergeStatus(status, kPlatformApiFailed);
        return nullptr;
    }
    // Composed and decomposed forms of a text always compare equal.
    platform->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, error);
    std::unique_ptr<Collator> collator(new Collator);
    collator->locale_ = std::move(locale);
    collator->platform_ = std::make_unique<Platform>(Platform{std::move(platform)});
    return collator;
}

void Collator::setMode(int32_t mode, int32_t& status)
{
    if (mode != 0 && mode != 1) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    options_ = mode == 0 ? 0 : kAllOptions & ~kNumericComparison;
}

void Collator::setOption(int32_t option, bool on, int32_t& status)
{
    if ((option & kAllOptions) == 0 || (option & (option - 1)) != 0) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    options_ = on ? options_ | option : options_ & ~option;
    if (option == kIgnoreSymbols || option == kIgnoreKanaType)
        mergeStatus(status, kUnsupported);
}

bool Collator::getOption(int32_t option, int32_t& status) const
{
    if ((option & kAllOptions) == 0 || (option & (option - 1)) != 0) {
        mergeStatus(status, kIllegalArgument);
        return false;
    }
    return (options_ & option) != 0;
}

int32_t Collator::compare(std::u16string_view first, std::u16string_view second, int32_t& status)
{
    if (first.empty() || second.empty())
        return first.size() == second.size() ? 0 : first.size() < second.size() ? -1 : 1;
    icu::Collator& platform = *platform_->collator;
    const bool ignoreCase = options_ & kIgnoreCase;
    const bool ignoreDiacritics = options_ & kIgnoreDiacritics;
    UErrorCode error = U_ZERO_ERROR;
    // Diacritics differ at the second level and case at the third; the case level keeps case
    // significant when only diacritics are ignored.
    platform.setAttribute(UCOL_STRENGTH, ignoreDiacritics ? UCOL_PRIMARY : ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY, error);
    platform.setAttribute(UCOL_CASE_LEVEL, ignoreDiacritics && !ignoreCase ? UCOL_ON : UCOL_OFF, error);
    platform.setAttribute(UCOL_NUMERIC_COLLATION, options_ & kNumericComparison ? UCOL_ON : UCOL_OFF, error);
    UCollationResult result;
    if (options_ & kIgnoreCharacterWidth) {
        result = platform.compare(foldWidth(first), foldWidth(second), error);
    } else {
        result = platform.compare(icu::UnicodeString(false, first.data(), int32_t(first.size())),
                                  icu::UnicodeString(false, second.data(), int32_t(second.size())), error);
    }
    if (U_FAILURE(error)) {
        mergeStatus(status, kPlatformApiFailed);
        return 0;
    }
    return result == UCOL_EQUAL ? 0 : result == UCOL_GREATER ? 1 : -1;
}

std::unique_ptr<CaseConverter> CaseConverter::open(const LocaleRecord* requested, int32_t& status)
{
    std::unique_ptr<ServiceLocale> locale = ServiceLocale::open(requested, "collation", status);
    if (!locale)
        return nullptr;
    auto converter = std::make_unique<CaseConverter>();
    converter->locale_ = std::move(locale);
    return converter;
}

std::u16string CaseConverter::toUpperCase(std::u16string_view text, int32_t&) const
{
    icu::UnicodeString converted(text.data(), int32_t(text.size()));
    converted.toUpper(collationLocaleOf(*locale_));
    return std::u16string(converted.getBuffer(), size_t(converted.length()));
}

std::u16string CaseConverter::toLowerCase(std::u16string_view text, int32_t&) const
{
    icu::UnicodeString converted(text.data(), int32_t(text.size()));
    converted.toLower(collationLocaleOf(*locale_));
    return std::u16string(converted.getBuffer(), size_t(converted.length()));
}

} // namespace api::locale
