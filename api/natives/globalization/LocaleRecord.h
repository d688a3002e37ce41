#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api::locale {

// A parsed locale tag: language, script, region, variants and "@key=value" keywords, kept as
// spans into the tag, which parsing rewrites in place ("_" to "-", "," to ";", subtag case). The
// likely script and region of the language fill in what the tag leaves out.
class LocaleRecord {
public:
    static constexpr size_t kTagCapacity = 200;

    enum Field { kTag, kLanguage, kScript, kDefaultScript, kRegion, kDefaultRegion, kVariant };

    LocaleRecord(const LocaleRecord&) = default;

    // A null tag makes "i-default"; a tag that does not fit the record is taken as empty.
    static std::unique_ptr<LocaleRecord> create(const char* tag);
    std::unique_ptr<LocaleRecord> clone() const { return std::make_unique<LocaleRecord>(*this); }

    const std::string& name() const { return tag_; }
    std::string language() const { return spanText(language_); }
    // The explicit subtag, else the likely one with a fallback warning.
    std::string script(int32_t& status) const;
    std::string region(int32_t& status) const;
    std::string variant() const { return spanText(variant_); }
    std::string field(int32_t which, int32_t& status) const;
    bool hasExplicitRegion() const { return region_.offset >= 0; }
    bool hasKeywords() const { return keywords_.offset >= 0; }

    // The keyword operations read the text after "@" themselves, past where parsing stopped.
    int32_t keywordCount() const;
    std::string keyword(int32_t index, int32_t& status) const;
    std::string keywordValue(std::string_view key, int32_t& status) const;
    std::vector<std::string> keywords() const;

    // 1 left to right, 2 right to left, 4 top to bottom.
    static int32_t scriptDirection(const char* tag, int32_t& status);
    // How well `candidate` serves `requested` for a service keyword (null: none).
    static int32_t matchScore(const LocaleRecord& requested, const LocaleRecord& candidate, const char* keyword);

    // The identifier the platform's locale services take for this record; empty when the
    // platform's default serves.
    const std::string& platformLocale() const { return platformLocale_; }
    void setPlatformLocale(std::string id) { platformLocale_ = std::move(id); }

private:
    struct Span {
        int32_t offset = -1;
        uint32_t length = 0;
    };
    struct Token {
        char separator = 0; // 0: the token started without one
        size_t start = 0;
        size_t length = 0;
        int firstClass = 0; // 1 letter, 2 digit
        int following = 0;  // bit 0 letters, bit 1 digits after the first character
    };

    explicit LocaleRecord(std::string tag);
    bool nextToken(size_t position, Token& token);
    bool readToken(size_t position, Token& token) const;
    void parse();
    void fillDefaults();
    std::string spanText(const Span& span) const;
    size_t keywordStart() const;

    std::string tag_;
    std::string defaultScript_;
    std::string defaultRegion_;
    Span language_;
    Span script_;
    Span region_;
    Span variant_;
    Span keywords_;
    std::string platformLocale_;
};

// Scores two tags; two null tags score 0xfe00.
int32_t compareLocaleTags(const char* first, const char* second, const char* keyword);

// Moves the `have` locales that serve the `want` locales best to the front, in order, and
// returns how many were placed.
size_t sortPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have, const char* keyword);

} // namespace api::locale
