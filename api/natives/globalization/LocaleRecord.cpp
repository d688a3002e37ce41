#include "api/natives/globalization/LocaleRecord.h"

#include "api/natives/globalization/GlobalizationStatus.h"

#include <algorithm>
#include <cstring>

namespace api::locale {
namespace {

struct LikelySubtags {
    const char* language;
    const char* script;
    const char* region;
};

constexpr LikelySubtags kLikely[] = {
#include "api/natives/globalization/LikelySubtags.inc"
};

struct Pair {
    const char* key;
    const char* value;
};

constexpr Pair kScriptOfLanguageRegion[] = {
    {"az_IR", "Arab"}, {"ha_SD", "Arab"}, {"ku_TR", "Latn"}, {"mn_CN", "Mong"}, {"pa_PK", "Arab"},
    {"uz_AF", "Arab"}, {"zh_HK", "Hant"}, {"zh_MO", "Hant"}, {"zh_TW", "Hant"},
};

constexpr Pair kRegionOfLanguageScript[] = {
    {"az_Arab", "IR"}, {"ku_Latn", "TR"}, {"mn_Mong", "CN"}, {"pa_Arab", "PK"},
    {"uz_Arab", "AF"}, {"zh_Hani", "CN"}, {"zh_Hans", "CN"}, {"zh_Hant", "TW"},
};

template <size_t N>
std::string lookUp(const Pair (&table)[N], const std::string& key)
{
    for (const Pair& row : table) {
        if (key == row.key)
            return row.value;
    }
    return {};
}

const LikelySubtags* likelyOf(const std::string& language)
{
    for (const LikelySubtags& row : kLikely) {
        if (language == row.language)
            return &row;
    }
    return nullptr;
}

enum Action { kSetLanguage, kSetScript, kSetRegion, kAddVariant, kAddKey, kAddValue };

struct ParseRow {
    int upToState;
    char separator;
    size_t minLength;
    size_t maxLength;
    int first;
    int following;
    Action action;
    int next;
};

constexpr int kLetters = 1;
constexpr int kDigits = 2;

constexpr ParseRow kParseRows[] = {
    {0, 0, 2, 8, kLetters, kLetters, kSetLanguage, 1},
    {1, '-', 4, 4, kLetters, kLetters, kSetScript, 2},
    {2, '-', 2, 2, kLetters, kLetters, kSetRegion, 3},
    {2, '-', 3, 3, kDigits, kDigits, kSetRegion, 3},
    {3, '-', 5, 8, kLetters, kLetters, kAddVariant, 3},
    {3, '-', 4, 4, kDigits, kLetters, kAddVariant, 3},
    {3, '-', 1, 20, kLetters, kLetters, kAddVariant, 3},
    {3, '@', 1, 20, kLetters, kLetters, kAddKey, 5},
    {4, ';', 1, 20, kLetters, kLetters, kAddKey, 5},
    {5, '=', 1, 20, kLetters, kLetters, kAddValue, 4},
    {5, '=', 1, 20, kDigits, kDigits, kAddValue, 4},
    {5, '=', 1, 20, kLetters, kLetters | kDigits, kAddValue, 4},
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
bool isSeparator(char c) { return c == ',' || c == ';' || c == '=' || c == '@' || c == '_' || c == '-'; }

} // namespace

LocaleRecord::LocaleRecord(std::string tag) : tag_(std::move(tag)) {}

std::unique_ptr<LocaleRecord> LocaleRecord::create(const char* tag)
{
    std::string text = tag ? tag : "i-default";
    if (text.size() + 1 > kTagCapacity)
        text.clear();
    std::unique_ptr<LocaleRecord> record(new LocaleRecord(std::move(text)));
    record->parse();
    return record;
}

bool LocaleRecord::readToken(size_t position, Token& token) const
{
    if (position >= tag_.size())
        return false;
    char c = tag_[position];
    token = Token{};
    if (isSeparator(c)) {
        token.separator = c == ',' ? ';' : c == '_' ? '-' : c;
        token.start = position + 1;
    } else {
        token.start = position;
    }
    size_t end = token.start;
    while (end < tag_.size() && (isLetter(tag_[end]) || isDigit(tag_[end])))
        ++end;
    if (end == token.start)
        return false;
    token.firstClass = isLetter(tag_[token.start]) ? kLetters : kDigits;
    for (size_t i = token.start + 1; i < end; ++i)
        token.following |= isLetter(tag_[i]) ? kLetters : kDigits;
    token.length = end - token.start;
    return true;
}

bool LocaleRecord::nextToken(size_t position, Token& token)
{
    if (position < tag_.size()) {
        if (tag_[position] == ',')
            tag_[position] = ';';
        else if (tag_[position] == '_')
            tag_[position] = '-';
    }
    return readToken(position, token);
}

void LocaleRecord::parse()
{
    int state = 0;
    bool matchedAny = false;
    bool failedEarly = false;
    size_t position = 0;
    while (position < tag_.size()) {
        Token token;
        if (!nextToken(position, token))
            break;
        const ParseRow* taken = nullptr;
        for (const ParseRow& row : kParseRows) {
            if (state <= row.upToState && token.separator == row.separator && token.length >= row.minLength &&
                token.length <= row.maxLength && token.firstClass == row.first && token.following == row.following) {
                taken = &row;
                break;
            }
        }
        if (!taken) {
            failedEarly = state <= 3;
            break;
        }
        matchedAny = true;
        char* text = tag_.data() + token.start;
        Span span{int32_t(token.start), uint32_t(token.length)};
        switch (taken->action) {
        case kSetLanguage:
            language_ = span;
            std::transform(text, text + token.length, text, lower);
            break;
        case kSetScript:
            script_ = span;
            std::transform(text, text + token.length, text, lower);
            text[0] = upper(text[0]);
            break;
        case kSetRegion:
            region_ = span;
            std::transform(text, text + token.length, text, upper);
            break;
        case kAddVariant:
            if (variant_.offset < 0)
                variant_ = span;
            else
                variant_.length += uint32_t(1 + token.length);
            std::transform(text, text + token.length, text, upper);
            break;
        case kAddKey:
            std::transform(text, text + token.length, text, lower);
            [[fallthrough]];
        case kAddValue:
            if (keywords_.offset < 0)
                keywords_ = span;
            else
                keywords_.length = uint32_t(token.start + token.length - size_t(keywords_.offset));
            break;
        }
        state = taken->next;
        position = token.start + token.length;
    }
    if (!matchedAny || failedEarly) {
        language_ = {0, uint32_t(tag_.size())};
        std::transform(tag_.begin(), tag_.end(), tag_.begin(), lower);
    }
    fillDefaults();
}

void LocaleRecord::fillDefaults()
{
    const std::string language = spanText(language_);
    const std::string script = spanText(script_);
    const std::string region = spanText(region_);
    const LikelySubtags* likely = likelyOf(language);
    std::string found = region.empty() ? script : lookUp(kScriptOfLanguageRegion, language + "_" + region);
    if (found.empty() && likely)
        found = likely->script;
    std::string foundRegion = region;
    if (!found.empty()) {
        defaultScript_ = found;
        foundRegion = lookUp(kRegionOfLanguageScript, language + "_" + script);
    }
    if (foundRegion.empty() && likely)
        foundRegion = likely->region;
    if (!foundRegion.empty())
        defaultRegion_ = foundRegion;
}

std::string LocaleRecord::spanText(const Span& span) const
{
    if (span.offset < 0)
        return {};
    return tag_.substr(size_t(span.offset), span.length);
}

std::string LocaleRecord::script(int32_t& status) const
{
    if (script_.offset >= 0)
        return spanText(script_);
    mergeStatus(status, kUsingFallbackWarning);
    return defaultScript_;
}

std::string LocaleRecord::region(int32_t& status) const
{
    if (region_.offset >= 0)
        return spanText(region_);
    mergeStatus(status, kUsingFallbackWarning);
    return defaultRegion_;
}

std::string LocaleRecord::field(int32_t which, int32_t& status) const
{
    switch (which) {
    case kTag: return tag_;
    case kLanguage: return spanText(language_);
    case kScript: return spanText(script_);
    case kDefaultScript: return defaultScript_;
    case kRegion: return spanText(region_);
    case kDefaultRegion: return defaultRegion_;
    case kVariant: return spanText(variant_);
    default: mergeStatus(status, kIllegalArgument); return {};
    }
}

size_t LocaleRecord::keywordStart() const
{
    return tag_.find('@');
}

std::vector<std::string> LocaleRecord::keywords() const
{
    std::vector<std::string> keys;
    size_t position = keywordStart();
    while (position < tag_.size()) {
        Token token;
        if (!readToken(position, token)) {
            ++position;
            continue;
        }
        if (token.separator == '@' || token.separator == ';')
            keys.push_back(tag_.substr(token.start, token.length));
        position = token.start + token.length;
    }
    return keys;
}

int32_t LocaleRecord::keywordCount() const
{
    return int32_t(keywords().size());
}

std::string LocaleRecord::keyword(int32_t index, int32_t& status) const
{
    std::vector<std::string> keys = keywords();
    if (index < 0 || size_t(index) >= keys.size()) {
        mergeStatus(status, kIndexOutOfBounds);
        return {};
    }
    return keys[size_t(index)];
}

std::string LocaleRecord::keywordValue(std::string_view key, int32_t& status) const
{
    size_t position = keywordStart();
    while (position < tag_.size()) {
        Token token;
        if (!readToken(position, token)) {
            ++position;
            continue;
        }
        position = token.start + token.length;
        if ((token.separator != '@' && token.separator != ';') || std::string_view(tag_).substr(token.start, token.length) != key)
            continue;
        Token value;
        if (!readToken(position, value) || value.separator != '=') {
            mergeStatus(status, kUnexpectedToken);
            return {};
        }
        size_t end = value.start;
        while (end < tag_.size() && (isLetter(tag_[end]) || isDigit(tag_[end]) || tag_[end] == '-'))
            ++end;
        return tag_.substr(value.start, end - value.start);
    }
    mergeStatus(status, kIndexOutOfBounds);
    return {};
}

int32_t LocaleRecord::scriptDirection(const char* tag, int32_t& status)
{
    std::unique_ptr<LocaleRecord> record = create(tag);
    const std::string script = record->script(status);
    status = 0;
    for (const char* rightToLeft : {"Arab", "Hebr", "Syrc", "Syre", "Syrj", "Syrn", "Thaa"}) {
        if (script == rightToLeft)
            return 2;
    }
    return script == "Mong" ? 4 : 1;
}

int32_t LocaleRecord::matchScore(const LocaleRecord& requested, const LocaleRecord& candidate, const char* keyword)
{
    if (requested.language() != candidate.language())
        return 0;
    int32_t ignored = 0;
    int32_t score = 0x8100;
    if (requested.script(ignored) == candidate.script(ignored))
        score += 0x4000;
    if (requested.region(ignored) == candidate.region(ignored))
        score += 0x2000;
    const bool userInterface = keyword && std::strcmp(keyword, "userinterface") == 0;
    if (!userInterface && candidate.hasExplicitRegion())
        score += 0x1000;
    if (requested.variant() == candidate.variant())
        score += 0x400;
    if (userInterface) {
        if (requested.hasExplicitRegion() == candidate.hasExplicitRegion())
            score += 0x800;
    } else {
        if (candidate.defaultRegion_ == candidate.region(ignored))
            score += 0x800;
        if (keyword && requested.keywordValue(keyword, ignored) == candidate.keywordValue(keyword, ignored))
            score += 0x200;
    }
    for (const LocaleRecord* side : {&requested, &candidate}) {
        for (const std::string& key : side->keywords())
            score += requested.keywordValue(key, ignored) == candidate.keywordValue(key, ignored) ? 1 : -1;
    }
    return score;
}

int32_t compareLocaleTags(const char* first, const char* second, const char* keyword)
{
    if (!first && !second)
        return 0xfe00;
    std::unique_ptr<LocaleRecord> a = LocaleRecord::create(first);
    std::unique_ptr<LocaleRecord> b = LocaleRecord::create(second);
    return LocaleRecord::matchScore(*a, *b, keyword);
}

size_t sortPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have, const char* keyword)
{
    if (want.empty() || have.empty())
        return 0;
    std::vector<std::unique_ptr<LocaleRecord>> haveRecords;
    for (const std::string& tag : have)
        haveRecords.push_back(LocaleRecord::create(tag.c_str()));
    size_t placed = 0;
    size_t groupStart = 0;
    while (groupStart < want.size()) {
        size_t groupEnd = groupStart + 1;
        while (groupEnd < want.size() && compareLocaleTags(want[groupStart].c_str(), want[groupEnd].c_str(), keyword) > 0xbfff)
            ++groupEnd;
        for (int32_t threshold : {0xfe00, 0xe400, 0xc000}) {
            for (size_t w = groupStart; w < groupEnd; ++w) {
                std::unique_ptr<LocaleRecord> wanted = LocaleRecord::create(want[w].c_str());
                for (;;) {
                    size_t best = have.size();
                    int32_t bestScore = threshold - 1;
                    for (size_t h = placed; h < have.size(); ++h) {
                        int32_t score = LocaleRecord::matchScore(*wanted, *haveRecords[h], keyword);
                        if (score > bestScore) {
                            bestScore = score;
                            best = h;
                        }
                    }
                    if (best == have.size())
                        break;
                    std::rotate(have.begin() + std::ptrdiff_t(placed), have.begin() + std::ptrdiff_t(best), have.begin() + std::ptrdiff_t(best) + 1);
                    std::rotate(haveRecords.begin() + std::ptrdiff_t(placed), haveRecords.begin() + std::ptrdiff_t(best),
                                haveRecords.begin() + std::ptrdiff_t(best) + 1);
                    ++placed;
                }
            }
        }
        groupStart = groupEnd;
    }
    return placed;
}

} // namespace api::locale
