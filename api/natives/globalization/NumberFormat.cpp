#include "api/natives/globalization/NumberFormat.h"

#include "api/natives/globalization/GlobalizationStatus.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <tuple>
#include <vector>

namespace api::locale {
namespace {

struct SignPattern {
    const char* pattern;
    int32_t format;
    int32_t kind; // 1 negative currency, 2 positive currency, 3 negative number, 4 the bare number
    int32_t mask;
};

constexpr SignPattern kSignPatterns[] = {
    {"($#)", 0, 1, 1},    {"-$#", 1, 1, 32},    {"$-#", 2, 1, 64},   {"$#-", 3, 1, 4},    {"(#$)", 4, 1, 2},
    {"-#$", 5, 1, 128},   {"#-$", 6, 1, 16},    {"#$-", 7, 1, 8},    {"-# $", 8, 1, 128}, {"-$ #", 9, 1, 32},
    {"# $-", 10, 1, 8},   {"$ #-", 11, 1, 4},   {"$ -#", 12, 1, 64}, {"#- $", 13, 1, 16}, {"($ #)", 14, 1, 1},
    {"(# $)", 15, 1, 2},  {"$#", 0, 2, 256},    {"#$", 1, 2, 512},   {"$ #", 2, 2, 256},  {"# $", 3, 2, 512},
    {"#", 0, 4, 768},     {"(#)", 0, 3, 3},     {"(# )", 0, 3, 3},   {"( #)", 0, 3, 3},   {"-#", 1, 3, 224},
    {"- #", 2, 3, 224},   {"#-", 3, 3, 28},     {"# -", 4, 3, 28},
};

const SignPattern* patternByText(const std::string& text)
{
    for (const SignPattern& row : kSignPatterns) {
        if (text == row.pattern)
            return &row;
    }
    return nullptr;
}

const SignPattern* patternByFormat(int32_t kind, int32_t format)
{
    for (const SignPattern& row : kSignPatterns) {
        if (row.kind == kind && row.format == format)
            return &row;
    }
    return nullptr;
}

constexpr char32_t kDigitBlocks[] = {0x0660, 0x06f0, 0x0966, 0x09e6, 0x0a66, 0x0ae6, 0x0b66, 0x0c66, 0x0ce6, 0x0d66,
                                     0x0e50, 0x0ed0, 0x17e0, 0x07c0, 0x0be6, 0x1946, 0x19d0, 0x1b50, 0x1bb0, 0x1c40,
                                     0x1c50, 0xa620, 0xa8d0, 0xa900, 0xaa50, 0x104a0};
constexpr char32_t kWideDigitBlocks[] = {0x0f20, 0x1040, 0x1090, 0x1810};

// Spaces, signs, full-width forms and the digits of other scripts read as their ASCII forms.
char32_t fold(char32_t c)
{
    if (c == 0x00a0 || c == 0x202f || c == 0x3000)
        return U' ';
    if (c == 0x2212 || c == 0xfe63 || c == 0xff0d)
        return U'-';
    if (c == 0xfb29 || c == 0xfe62 || c == 0xff0b)
        return U'+';
    if (c >= 0xff01 && c <= 0xff5e)
        return c - 0xfee0;
    for (char32_t zero : kDigitBlocks) {
        if (c >= zero && c < zero + 10)
            return U'0' + (c - zero);
    }
    for (char32_t zero : kWideDigitBlocks) {
        if (c >= zero && c < zero + 16)
            return U'0' + (c - zero);
    }
    return c;
}

bool isTrimmedSpace(char32_t c)
{
    return c == 0x20 || c == 0xa0 || c == 0x1680 || c == 0x180e || (c >= 0x2000 && c <= 0x200a) || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

std::u32string toCodePoints(std::u16string_view text, std::vector<size_t>& unitIndex)
{
    std::u32string out;
    unitIndex.clear();
    for (size_t i = 0; i < text.size();) {
        unitIndex.push_back(i);
        char16_t c = text[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
            out += char32_t(0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00));
            i += 2;
        } else {
            out += char32_t(c);
            ++i;
        }
    }
    unitIndex.push_back(text.size());
    return out;
}

std::u32string foldedCodePoints(std::u16string_view text)
{
    std::vector<size_t> ignored;
    std::u32string out = toCodePoints(text, ignored);
    for (char32_t& c : out)
        c = fold(c);
    return out;
}

bool matchesAt(const std::u32string& text, size_t position, const std::u32string& folded)
{
    if (folded.empty() || position + folded.size() > text.size())
        return false;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (fold(text[position + i]) != folded[i])
            return false;
    }
    return true;
}

std::u16string numberText(const icu::UnicodeString& text)
{
    return std::u16string(text.getBuffer(), size_t(text.length()));
}

icu::UnicodeString unicodeOf(std::u16string_view text)
{
    return icu::UnicodeString(text.data(), int32_t(text.size()));
}

// The sign-and-currency form of an affix: "(", ")", " ", "-" for the negative symbol and one "$"
// for any other run of characters, whose code-point span is kept.
std::string affixSignature(const std::u32string& affix, const std::u32string& negative, size_t& runStart, size_t& runEnd)
{
    std::string out;
    size_t i = !affix.empty() && affix[0] >= 0x202a && affix[0] <= 0x202d ? 1 : 0;
    const size_t first = i;
    const size_t n = affix.size();
    while (i < n) {
        char32_t c = fold(affix[i]);
        if ((c == U'(' || c == U')') && (i == first || i == n - 1)) {
            out += char(c);
            ++i;
            continue;
        }
        if (c == U' ') {
            if (out.empty() || out.back() != ' ')
                out += ' ';
            ++i;
            continue;
        }
        if (matchesAt(affix, i, negative) && (i == first || i + negative.size() == n)) {
            out += '-';
            i += negative.size();
            continue;
        }
        const size_t start = i;
        while (i < n) {
            char32_t d = fold(affix[i]);
            if (d == U' ' || ((d == U'(' || d == U')') && (i == first || i == n - 1)) || (matchesAt(affix, i, negative) && i + negative.size() == n))
                break;
            ++i;
        }
        if (runStart == std::u32string::npos) {
            runStart = start;
            runEnd = i;
        }
        out += '$';
    }
    return out;
}

bool isIndianLocale(const std::string& tag)
{
    for (const char* indian : {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"}) {
        if (tag == indian)
            return true;
    }
    return false;
}

bool validGroupingPattern(std::u16string_view pattern)
{
    if (pattern.empty() || pattern.size() > 9 || pattern.back() == u';')
        return false;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == u'*')
            return i + 1 == pattern.size();
        if (pattern[i] < u'1' || pattern[i] > u'9')
            return false;
        ++i;
        if (i < pattern.size()) {
            if (pattern[i] != u';')
                return false;
            ++i;
        }
    }
    return true;
}

constexpr int32_t kSymbolBits[] = {0x10, 0x20, 0x400, 0x8000, 0x40, 0x100, 0x200};

} // namespace

struct NumberFormat::Platform {
    std::unique_ptr<icu::DecimalFormat> formatter;
    // Unchanged: the platform's own values for whatever script code has not set.
    std::unique_ptr<icu::DecimalFormat> defaults;
    int32_t mode = 1;

    const icu::DecimalFormatSymbols& symbols() const { return *defaults->getDecimalFormatSymbols(); }
};

struct NumberFormat::Attempt {
    size_t start = 0;
    size_t end = 0;
    double value = 0;
};

NumberFormat::~NumberFormat() = default;

std::unique_ptr<NumberFormat> NumberFormat::open(int32_t kind, const LocaleRecord* requested, int32_t& status)
{
    if (kind != kNumber && kind != kCurrency) {
        mergeStatus(status, kIllegalArgument);
        return nullptr;
    }
    std::unique_ptr<ServiceLocale> locale = ServiceLocale::open(requested, "numberformat", status);
    if (!locale)
        return nullptr;
    const std::string& id = locale->actual().platformLocale();
    icu::Locale platformLocale = id.empty() ? icu::Locale::getDefault() : icu::Locale(id.c_str());
    const UNumberFormatStyle style = kind == kCurrency ? UNUM_CURRENCY : UNUM_DECIMAL;
    UErrorCode error = U_ZERO_ERROR;
    // The platform makes decimal formats for both styles.
    std::unique_ptr<icu::DecimalFormat> formatter(static_cast<icu::DecimalFormat*>(icu::NumberFormat::createInstance(platformLocale, style, error)));
    std::unique_ptr<icu::DecimalFormat> defaults(static_cast<icu::DecimalFormat*>(icu::NumberFormat::createInstance(platformLocale, style, error)));
    if (U_FAILURE(error) || !formatter || !defaults) {
        mergeStatus(status, kPlatformApiFailed);
        return nullptr;
    }
    std::unique_ptr<NumberFormat> format(new NumberFormat);
    format->kind_ = kind;
    format->locale_ = std::move(locale);
    format->platform_ = std::make_unique<Platform>(Platform{std::move(formatter), std::move(defaults), 1});
    format->applySettings(1);
    return format;
}

int32_t NumberFormat::getAttribute(int32_t attribute, int32_t& status) const
{
    const icu::DecimalFormat& defaults = *platform_->defaults;
    switch (attribute) {
    case kFractionalDigits: return isSet(0x1) ? fractionalDigits_ : defaults.getMaximumFractionDigits();
    case kUseGrouping: return isSet(0x2) ? (flags_ & 1) : defaults.isGroupingUsed();
    case kDigitsType:
        if (isSet(0x4))
            return zeroDigit_;
        return int32_t(platform_->symbols().getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol).char32At(0));
    case kLeadingZero: return isSet(0x2000) ? (flags_ >> 1) & 1 : defaults.getMinimumIntegerDigits() > 0;
    case kTrailingZeros:
        return isSet(0x4000) ? (flags_ >> 2) & 1 : defaults.getMaximumFractionDigits() == defaults.getMinimumFractionDigits();
    case kNegativeNumberFormat: return isSet(0x8) ? negativeNumberFormat_ : readFormatBack(3, false, status);
    case kNegativeCurrencyFormat: return isSet(0x800) ? negativeCurrencyFormat_ : readFormatBack(1, false, status);
    case kPositiveCurrencyFormat: return isSet(0x1000) ? positiveCurrencyFormat_ : readFormatBack(2, true, status);
    default: mergeStatus(status, kIllegalArgument); return 0;
    }
}

void NumberFormat::setAttribute(int32_t attribute, int32_t value, int32_t& status)
{
    if (attribute < kFractionalDigits || attribute > kPositiveCurrencyFormat || value < 0) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    if (attribute >= kNegativeNumberFormat) {
        const int32_t limit = attribute == kNegativeNumberFormat ? 4 : attribute == kNegativeCurrencyFormat ? 15 : 3;
        if (value > limit) {
            mergeStatus(status, kInvalidAttrValue);
            return;
        }
        // These locales' formats place signs in ways the format numbers cannot describe.
        if (isIndianLocale(locale_->actual().name())) {
            mergeStatus(status, kUnsupported);
            return;
        }
    }
    switch (attribute) {
    case kFractionalDigits:
        fractionalDigits_ = value;
        setMask_ |= 0x1;
        break;
    case kUseGrouping:
        flags_ = value ? flags_ | 1 : flags_ & ~1;
        setMask_ |= 0x2;
        break;
    case kDigitsType:
        if (value > 0x10fff6 || (value >= 0xd800 && value < 0xe000) || value == 0xfffe || value == 0xffff) {
            mergeStatus(status, kInvalidAttrValue);
            return;
        }
        zeroDigit_ = value;
        setMask_ |= 0x4;
        break;
    case kLeadingZero:
        flags_ = value ? flags_ | 2 : flags_ & ~2;
        setMask_ |= 0x2000;
        break;
    case kTrailingZeros:
        flags_ = value ? flags_ | 4 : flags_ & ~4;
        setMask_ |= 0x4000;
        break;
    case kNegativeNumberFormat:
        negativeNumberFormat_ = value;
        setMask_ |= 0x8;
        break;
    case kNegativeCurrencyFormat:
        negativeCurrencyFormat_ = value;
        setMask_ |= 0x800;
        break;
    default:
        positiveCurrencyFormat_ = value;
        setMask_ |= 0x1000;
        break;
    }
    applySettings(1);
}

std::u16string NumberFormat::getSymbol(int32_t symbol, int32_t& status) const
{
    if (symbol < kDecimalSeparator || symbol > kCurrencyGroupingSeparator) {
        mergeStatus(status, kIllegalArgument);
        return {};
    }
    if (isSet(kSymbolBits[symbol]))
        return symbols_[symbol];
    using Symbols = icu::DecimalFormatSymbols;
    const Symbols& platform = platform_->symbols();
    switch (symbol) {
    case kDecimalSeparator: return numberText(platform.getConstSymbol(Symbols::kDecimalSeparatorSymbol));
    case kGroupingSeparator: return numberText(platform.getConstSymbol(Symbols::kGroupingSeparatorSymbol));
    case kNegativeSymbol: return numberText(platform.getConstSymbol(Symbols::kMinusSignSymbol));
    case kCurrencyIsoCode: {
        const char16_t* code = platform_->defaults->getCurrency();
        return code && *code ? std::u16string(code) : u"XXX";
    }
    case kCurrencySymbol: {
        std::u16string text = numberText(platform.getConstSymbol(Symbols::kCurrencySymbol));
        return text.empty() ? u"\u00a4" : text;
    }
    case kCurrencyDecimalSeparator: return numberText(platform.getConstSymbol(Symbols::kMonetarySeparatorSymbol));
    default: return numberText(platform.getConstSymbol(Symbols::kMonetaryGroupingSeparatorSymbol));
    }
}

void NumberFormat::setSymbol(int32_t symbol, std::u16string_view text, int32_t& status)
{
    bool valid = false;
    switch (symbol) {
    case kDecimalSeparator:
    case kNegativeSymbol:
    case kCurrencyDecimalSeparator: valid = !text.empty() && text.size() <= 3; break;
    case kGroupingSeparator:
    case kCurrencyGroupingSeparator: valid = text.size() <= 3; break;
    case kCurrencyIsoCode:
        valid = text.size() == 3;
        for (char16_t c : text)
            valid = valid && c >= u'A' && c <= u'Z';
        break;
    case kCurrencySymbol: valid = text.size() <= 127; break;
    default: break;
    }
    if (!valid) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    symbols_[symbol] = std::u16string(text);
    setMask_ |= kSymbolBits[symbol];
    applySettings(1);
}

std::u16string NumberFormat::getGroupingPattern(int32_t&) const
{
    if (isSet(0x80))
        return groupingPattern_;
    const int32_t primary = platform_->defaults->getGroupingSize();
    const int32_t secondary = platform_->defaults->getSecondaryGroupingSize();
    std::u16string pattern(1, char16_t(u'0' + primary));
    if (secondary > 0 && secondary < 10)
        pattern += u";" + std::u16string(1, char16_t(u'0' + secondary));
    return pattern + u";*";
}

void NumberFormat::setGroupingPattern(std::u16string_view pattern, int32_t& status)
{
    if (!validGroupingPattern(pattern)) {
        mergeStatus(status, kIllegalArgument);
        return;
    }
    groupingPattern_ = std::u16string(pattern);
    setMask_ |= 0x80;
    applySettings(1);
}

std::u16string NumberFormat::affixText(std::u16string_view pattern, int32_t mode) const
{
    int32_t ignored = 0;
    std::u16string out;
    for (char16_t c : pattern) {
        if (c == u'-')
            out += getSymbol(kNegativeSymbol, ignored);
        else if (c == u'$')
            out += getSymbol(mode == 1 ? kCurrencyIsoCode : kCurrencySymbol, ignored);
        else
            out += c;
    }
    return out.size() > 190 ? std::u16string() : out;
}

void NumberFormat::applySettings(int32_t mode)
{
    using Symbols = icu::DecimalFormatSymbols;
    icu::DecimalFormat& formatter = *platform_->formatter;
    Symbols symbols(*formatter.getDecimalFormatSymbols());
    int32_t ignored = 0;
    auto setAffixes = [&](int32_t kind, int32_t format, bool positive) {
        const SignPattern* row = patternByFormat(kind, format);
        if (!row)
            return;
        std::u16string pattern = utf8ToUtf16(row->pattern);
        const size_t number = pattern.find(u'#');
        icu::UnicodeString prefix = unicodeOf(affixText(std::u16string_view(pattern).substr(0, number), mode));
        icu::UnicodeString suffix = unicodeOf(affixText(std::u16string_view(pattern).substr(number + 1), mode));
        if (positive) {
            formatter.setPositivePrefix(prefix);
            formatter.setPositiveSuffix(suffix);
        } else {
            formatter.setNegativePrefix(prefix);
            formatter.setNegativeSuffix(suffix);
        }
    };
    if (kind_ == kNumber) {
        if (isSet(0x8))
            setAffixes(3, negativeNumberFormat_, false);
        if (isSet(0x10))
            symbols.setSymbol(Symbols::kDecimalSeparatorSymbol, unicodeOf(symbols_[kDecimalSeparator]));
        if (isSet(0x20))
            symbols.setSymbol(Symbols::kGroupingSeparatorSymbol, unicodeOf(symbols_[kGroupingSeparator]));
    } else {
        UErrorCode error = U_ZERO_ERROR;
        if (isSet(0x8000))
            formatter.setCurrency(symbols_[kCurrencyIsoCode].c_str(), error);
        symbols = *formatter.getDecimalFormatSymbols();
        if (isSet(0x800))
            setAffixes(1, negativeCurrencyFormat_, false);
        if (isSet(0x1000))
            setAffixes(2, positiveCurrencyFormat_, true);
        symbols.setSymbol(Symbols::kCurrencySymbol, unicodeOf(getSymbol(mode == 1 ? kCurrencyIsoCode : kCurrencySymbol, ignored)));
        for (auto [bit, index, monetary, plain] :
             {std::tuple{0x100, kCurrencyDecimalSeparator, Symbols::kMonetarySeparatorSymbol, Symbols::kDecimalSeparatorSymbol},
              std::tuple{0x200, kCurrencyGroupingSeparator, Symbols::kMonetaryGroupingSeparatorSymbol, Symbols::kGroupingSeparatorSymbol}}) {
            if (isSet(bit)) {
                symbols.setSymbol(monetary, unicodeOf(symbols_[index]));
                symbols.setSymbol(plain, unicodeOf(symbols_[index]));
            }
        }
    }
    formatter.setGroupingUsed(getAttribute(kUseGrouping, ignored) != 0);
    if (isSet(0x400))
        symbols.setSymbol(Symbols::kMinusSignSymbol, unicodeOf(symbols_[kNegativeSymbol]));
    const int32_t fraction = getAttribute(kFractionalDigits, ignored);
    formatter.setMaximumFractionDigits(fraction);
    formatter.setMinimumIntegerDigits(getAttribute(kLeadingZero, ignored) ? 1 : 0);
    formatter.setMinimumFractionDigits(getAttribute(kTrailingZeros, ignored) ? fraction : 0);
    if (isSet(0x4))
        symbols.setSymbol(Symbols::kZeroDigitSymbol, icu::UnicodeString(UChar32(zeroDigit_)));
    formatter.setDecimalFormatSymbols(symbols);
    const std::u16string grouping = getGroupingPattern(ignored);
    if (grouping[0] != u'*') {
        const int32_t primary = grouping[0] - u'0';
        formatter.setGroupingSize(primary);
        formatter.setSecondaryGroupingSize(grouping.size() >= 3 ? (grouping[2] == u'*' ? primary : grouping[2] - u'0') : 1024);
    }
    if (kind_ == kCurrency)
        formatter.setRoundingIncrement(0);
    platform_->mode = mode;
}

int32_t NumberFormat::readFormatBack(int32_t kind, bool positive, int32_t& status) const
{
    icu::UnicodeString prefix;
    icu::UnicodeString suffix;
    if (positive) {
        platform_->defaults->getPositivePrefix(prefix);
        platform_->defaults->getPositiveSuffix(suffix);
    } else {
        platform_->defaults->getNegativePrefix(prefix);
        platform_->defaults->getNegativeSuffix(suffix);
    }
    int32_t ignored = 0;
    const std::u32string negative = foldedCodePoints(getSymbol(kNegativeSymbol, ignored));
    size_t runStart = std::u32string::npos;
    size_t runEnd = 0;
    std::string signature = affixSignature(foldedCodePoints(numberText(prefix)), negative, runStart, runEnd) + "#" +
                            affixSignature(foldedCodePoints(numberText(suffix)), negative, runStart, runEnd);
    const SignPattern* row = patternByText(signature);
    if (!row || row->kind != kind) {
        mergeStatus(status, kUnsupported);
        return 1;
    }
    return row->format;
}

std::u16string NumberFormat::formatInt(int64_t value, int32_t&)
{
    if (kind_ == kCurrency && platform_->mode != 0)
        applySettings(0);
    icu::UnicodeString text;
    platform_->formatter->format(value, text);
    return numberText(text);
}

std::u16string NumberFormat::formatNumber(double value, int32_t&)
{
    if (kind_ == kCurrency && platform_->mode != 0)
        applySettings(0);
    icu::UnicodeString text;
    platform_->formatter->format(value, text);
    return numberText(text);
}

std::u16string NumberFormat::formatCurrency(double value, int32_t&)
{
    if (platform_->mode != 1)
        applySettings(1);
    icu::UnicodeString text;
    platform_->formatter->format(value, text);
    return numberText(text);
}

NumberFormat::AttemptResult NumberFormat::parseAttempt(const std::u32string& text, size_t position, size_t end, bool strict, bool signs, Attempt& attempt) const
{
    int32_t ignored = 0;
    const int32_t negativeFormat = signs ? getAttribute(kNegativeNumberFormat, ignored) : -1;
    const std::u32string negative = foldedCodePoints(getSymbol(kNegativeSymbol, ignored));
    const bool currency = kind_ == kCurrency;
    const std::u32string grouping = foldedCodePoints(getSymbol(currency ? kCurrencyGroupingSeparator : kGroupingSeparator, ignored));
    const std::u32string decimal = foldedCodePoints(getSymbol(currency ? kCurrencyDecimalSeparator : kDecimalSeparator, ignored));
    const char32_t zero = char32_t(getAttribute(kDigitsType, ignored));
    auto digitAt = [&](size_t i) -> int {
        if (i >= end)
            return -1;
        char32_t c = fold(text[i]);
        if (c >= U'0' && c <= U'9')
            return int(c - U'0');
        if (text[i] >= zero && text[i] < zero + 10)
            return int(text[i] - zero);
        return -1;
    };
    size_t i = position;
    if (strict) {
        while (i < end && isTrimmedSpace(text[i]))
            ++i;
    }
    bool negated = false;
    bool parenthesis = false;
    if (negativeFormat >= 0 && negativeFormat <= 2) {
        const std::u32string sign = negativeFormat == 0 ? U"(" : negative;
        if (matchesAt(text, i, sign) && i + sign.size() <= end) {
            negated = true;
            parenthesis = negativeFormat == 0;
            i += sign.size();
            if (i < end && fold(text[i]) == U' ')
                ++i;
        }
    }
    std::string integer;
    bool endedOnDigit = true;
    while (i < end) {
        int digit = digitAt(i);
        if (digit >= 0) {
            integer += char('0' + digit);
            ++i;
            continue;
        }
        if (!integer.empty() && matchesAt(text, i, grouping)) {
            if (digitAt(i + grouping.size()) >= 0) {
                i += grouping.size();
                continue;
            }
            endedOnDigit = false;
        }
        break;
    }
    std::string fraction;
    if ((integer.empty() || endedOnDigit) && matchesAt(text, i, decimal) && i + decimal.size() <= end) {
        size_t j = i + decimal.size();
        while (digitAt(j) >= 0)
            fraction += char('0' + digitAt(j++));
        if (!integer.empty() || !fraction.empty())
            i = j;
    }
    if (negativeFormat >= 0) {
        if (parenthesis) {
            size_t j = i < end && fold(text[i]) == U' ' ? i + 1 : i;
            if (j >= end || fold(text[j]) != U')')
                return integer.empty() && fraction.empty() ? kNoNumber : kUnclosedParenthesis;
            i = j + 1;
        } else if (negativeFormat >= 3) {
            size_t j = i < end && fold(text[i]) == U' ' ? i + 1 : i;
            if (matchesAt(text, j, negative) && j + negative.size() <= end) {
                negated = true;
                i = j + negative.size();
            }
        }
    }
    if (strict) {
        while (i < end && isTrimmedSpace(text[i]))
            ++i;
    }
    if (integer.empty() && fraction.empty())
        return kNoNumber;
    double value = 0;
    for (char digit : integer)
        value = value * 10 + (digit - '0');
    double scale = 1;
    for (char digit : fraction) {
        scale *= 10;
        value += (digit - '0') / scale;
    }
    attempt.value = negated ? -value : value;
    attempt.start = position;
    attempt.end = i;
    return kFound;
}

double NumberFormat::parseRange(std::u16string_view text, int32_t& start, int32_t& end, bool strict, bool signs, int32_t& status) const
{
    if (end == 0 || start < 0 || (end > 0 && size_t(end) > text.size()) || size_t(start) > (end < 0 ? text.size() : size_t(end))) {
        mergeStatus(status, kIllegalArgument);
        return 0;
    }
    std::vector<size_t> unitIndex;
    const std::u32string points = toCodePoints(text.substr(0, end < 0 ? text.size() : size_t(end)), unitIndex);
    size_t first = 0;
    while (first < points.size() && unitIndex[first] < size_t(start))
        ++first;
    if (first >= points.size()) {
        mergeStatus(status, kParseError);
        return 0;
    }
    for (size_t position = first; position < points.size(); ++position) {
        Attempt attempt;
        const AttemptResult result = parseAttempt(points, position, points.size(), strict, signs, attempt);
        if (result == kFound) {
            start = int32_t(unitIndex[attempt.start]);
            end = int32_t(unitIndex[attempt.end]);
            return attempt.value;
        }
        // A number opened with a parenthesis that never closes is no number at all.
        if (result == kUnclosedParenthesis)
            break;
    }
    mergeStatus(status, kParseError);
    return 0;
}

double NumberFormat::parse(std::u16string_view text, int32_t& start, int32_t& end, bool strict, int32_t& status) const
{
    return parseRange(text, start, end, strict, true, status);
}

double NumberFormat::parseCurrency(std::u16string_view text, std::u16string& currency, int32_t& status) const
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isTrimmedSpace(text[first]))
        ++first;
    while (last > first && isTrimmedSpace(text[last - 1]))
        --last;
    const std::u16string_view trimmed = text.substr(first, last - first);
    int32_t start = 0;
    int32_t end = -1;
    int32_t parseStatus = 0;
    const double value = trimmed.empty() ? 0 : parseRange(trimmed, start, end, false, false, parseStatus);
    if (trimmed.empty() || statusFailed(parseStatus)) {
        mergeStatus(status, kParseError);
        return 0;
    }
    int32_t ignored = 0;
    const std::u32string negative = foldedCodePoints(getSymbol(kNegativeSymbol, ignored));
    std::vector<size_t> prefixIndex;
    std::vector<size_t> suffixIndex;
    const std::u32string prefix = toCodePoints(trimmed.substr(0, size_t(start)), prefixIndex);
    const std::u32string suffix = toCodePoints(trimmed.substr(size_t(end)), suffixIndex);
    size_t prefixRun = std::u32string::npos;
    size_t prefixRunEnd = 0;
    size_t suffixRun = std::u32string::npos;
    size_t suffixRunEnd = 0;
    const std::string signature = affixSignature(prefix, negative, prefixRun, prefixRunEnd) + "#" + affixSignature(suffix, negative, suffixRun, suffixRunEnd);
    const SignPattern* row = patternByText(signature);
    if (!row) {
        mergeStatus(status, kParseError);
        return 0;
    }
    const bool negated = row->kind == 1 || row->kind == 3;
    const int32_t ownFormat = getAttribute(negated ? kNegativeCurrencyFormat : kPositiveCurrencyFormat, ignored);
    const SignPattern* own = patternByFormat(negated ? 1 : 2, ownFormat);
    if (!own || (own->mask & row->mask) == 0) {
        mergeStatus(status, kParseError);
        return 0;
    }
    if (prefixRun != std::u32string::npos)
        currency = std::u16string(trimmed.substr(prefixIndex[prefixRun], prefixIndex[prefixRunEnd] - prefixIndex[prefixRun]));
    else if (suffixRun != std::u32string::npos)
        currency = std::u16string(trimmed.substr(size_t(end) + suffixIndex[suffixRun], suffixIndex[suffixRunEnd] - suffixIndex[suffixRun]));
    else
        currency.clear();
    return negated ? -value : value;
}

} // namespace api::locale
