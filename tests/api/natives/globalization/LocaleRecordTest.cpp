#include "api/natives/globalization/GlobalizationStatus.h"
#include "api/natives/globalization/LocaleRecord.h"
#include "api/natives/globalization/ServiceLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::locale {
namespace {

struct ParsedTag {
    const char* tag;
    const char* name;
    const char* language;
    const char* script;
    const char* region;
    const char* variant;
    const char* defaultScript;
    const char* defaultRegion;
};

TEST(LocaleRecordTest, TagsAreRewrittenIntoSubtagsWithLikelyScriptAndRegion)
{
    const ParsedTag cases[] = {
        {"en_us@Collation=Phonebook", "en-US@collation=Phonebook", "en", "", "US", "", "Latn", "US"},
        {"zh-TW", "zh-TW", "zh", "", "TW", "", "Hant", "CN"},
        {"zh-hant", "zh-Hant", "zh", "Hant", "", "", "Hant", "TW"},
        {"sr", "sr", "sr", "", "", "", "Cyrl", "RS"},
        {"en-US-posix-1abc", "en-US-POSIX-1ABC", "en", "", "US", "POSIX-1ABC", "Latn", "US"},
        {"es-419", "es-419", "es", "", "419", "", "Latn", "ES"},
        // What the parser cannot place makes the whole tag the language.
        {"i-default", "i-default", "i-default", "", "", "", "", ""},
        {"X", "x", "x", "", "", "", "", ""},
        {"123", "123", "123", "", "", "", "", ""},
        {"", "", "", "", "", "", "", ""},
        {"en-US-x", "en-us-x", "en-us-x", "", "us", "", "", "us"},
    };
    for (const ParsedTag& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<LocaleRecord> record = LocaleRecord::create(c.tag);
        int32_t status = 0;
        EXPECT_EQ(record->name(), c.name);
        EXPECT_EQ(record->language(), c.language);
        EXPECT_EQ(record->field(LocaleRecord::kScript, status), c.script);
        EXPECT_EQ(record->field(LocaleRecord::kRegion, status), c.region);
        EXPECT_EQ(record->variant(), c.variant);
        EXPECT_EQ(record->field(LocaleRecord::kDefaultScript, status), c.defaultScript);
        EXPECT_EQ(record->field(LocaleRecord::kDefaultRegion, status), c.defaultRegion);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(LocaleRecord::create(std::string(200, 'a').c_str())->name(), "");
    EXPECT_EQ(LocaleRecord::create(nullptr)->name(), "i-default");

    int32_t status = 0;
    EXPECT_EQ(LocaleRecord::create("zh-TW")->script(status), "Hant");
    EXPECT_EQ(status, kUsingFallbackWarning);
    status = 0;
    LocaleRecord::create("sr")->field(7, status);
    EXPECT_EQ(status, kIllegalArgument);
}

TEST(LocaleRecordTest, KeywordsAreReadFromTheTextAfterTheAtSign)
{
    std::unique_ptr<LocaleRecord> record = LocaleRecord::create("de@calendar=gregorian;collation=phonebook");
    int32_t status = 0;
    EXPECT_EQ(record->keywordCount(), 2);
    EXPECT_EQ(record->keyword(1, status), "collation");
    EXPECT_EQ(record->keywordValue("collation", status), "phonebook");
    EXPECT_EQ(status, 0);
    record->keyword(2, status);
    EXPECT_EQ(status, kIndexOutOfBounds);

    // Parsing stops at "-" inside the value, yet the value runs on.
    std::unique_ptr<LocaleRecord> arabic = LocaleRecord::create("ar@calendar=civil-arabic");
    status = 0;
    EXPECT_EQ(arabic->keywordValue("calendar", status), "civil-arabic");
    arabic->keywordValue("numbers", status);
    EXPECT_EQ(status, kIndexOutOfBounds);
    status = 0;
    LocaleRecord::create("de@collation;calendar=x")->keywordValue("collation", status);
    EXPECT_EQ(status, kUnexpectedToken);
}

TEST(LocaleRecordTest, DirectionFollowsTheExplicitOrLikelyScript)
{
    int32_t status = 0;
    EXPECT_EQ(LocaleRecord::scriptDirection("ar", status), 2);
    EXPECT_EQ(LocaleRecord::scriptDirection("he-IL", status), 2);
    EXPECT_EQ(LocaleRecord::scriptDirection("az-IR", status), 2);
    EXPECT_EQ(LocaleRecord::scriptDirection("mn-Mong", status), 4);
    EXPECT_EQ(LocaleRecord::scriptDirection("en", status), 1);
    EXPECT_EQ(status, 0);
}

class ServiceLocaleTest : public ::testing::Test {
protected:
    void TearDown() override { releaseAvailableLocales(); }

    std::string resolve(const char* tag, const char* keyword, int32_t& status)
    {
        std::unique_ptr<LocaleRecord> request = LocaleRecord::create(tag);
        std::unique_ptr<ServiceLocale> pair = ServiceLocale::open(request.get(), keyword, status);
        return pair->actual().name();
    }
};

TEST_F(ServiceLocaleTest, ARequestResolvesToTheClosestOfferedLocaleOrTheCurrentOne)
{
    replaceAvailableLocales({"fr_FR", "fr_CA", "de_DE", "en_US"});
    const std::string current = currentLocale("numberformat")->name();
    struct Case {
        const char* request;
        const char* actual;
        int32_t status;
    } const cases[] = {
        {"fr-CA", "fr-CA", 0},
        {"fr-BE", "fr-FR", kUsingFallbackWarning},
        {"de", "de-DE", 0},
        {"ja-JP", current.c_str(), kUsingDefaultWarning},
        {"i-default", current.c_str(), 0},
        {"", current.c_str(), 0},
        {"de-DE@collation=phonebook", "de-DE@collation=phonebook", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        int32_t status = 0;
        EXPECT_EQ(resolve(c.request, "numberformat", status), c.actual);
        EXPECT_EQ(status, c.status);
    }
    int32_t status = 0;
    std::unique_ptr<ServiceLocale> pair = ServiceLocale::open(nullptr, "collation", status);
    EXPECT_EQ(pair->get(ServiceLocale::kRequested, status)->name(), "i-default");
    EXPECT_TRUE(pair->actual().platformLocale().empty());
    EXPECT_EQ(pair->get(3, status), nullptr);
    EXPECT_EQ(status, kIllegalArgument);

    EXPECT_EQ(serviceLocaleNames("numberformat"), (std::vector<std::string>{"fr-FR", "fr-CA", "de-DE", "en-US"}));
}

TEST_F(ServiceLocaleTest, CalendarKeywordsTakeThePlatformsNamesAndUnknownCalendarsAreDropped)
{
    replaceAvailableLocales({"ar_SA", "th_TH", "en_US"});
    int32_t status = 0;
    EXPECT_EQ(resolve("ar-SA@calendar=civil-arabic", "calendar", status), "ar-SA@calendar=islamic-civil");
    EXPECT_EQ(resolve("th-TH@calendar=thai-buddhist", "calendar", status), "th-TH@calendar=buddhist");
    EXPECT_EQ(resolve("en-US@calendar=nosuch", "calendar", status), "en-US");
    EXPECT_EQ(resolve("en-US@calendar=nosuch;collation=phonebook", "calendar", status), "en-US@collation=phonebook");
}

TEST(LocaleMatchingTest, PreferredLocalesAreOrderedByHowWellTheyServeEachWantedGroup)
{
    struct Case {
        std::vector<std::string> want;
        std::vector<std::string> have;
        std::vector<std::string> placed;
    } const cases[] = {
        {{"fr-CA", "de"}, {"en-US", "de-DE", "fr-FR", "fr-CA"}, {"fr-CA", "fr-FR", "de-DE"}},
        {{"en-GB"}, {"en-US", "en-GB", "ja"}, {"en-GB", "en-US"}},
        {{"zh-TW"}, {"zh-CN", "zh-Hant"}, {"zh-Hant"}},
        {{"en"}, {}, {}},
        {{}, {"en"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> have = c.have;
        const size_t placed = sortPreferredLocales(c.want, have, "userinterface");
        have.resize(placed);
        EXPECT_EQ(have, c.placed);
    }
    EXPECT_EQ(compareLocaleTags(nullptr, nullptr, nullptr), 0xfe00);
    EXPECT_EQ(compareLocaleTags("en", "de", nullptr), 0);
}

} // namespace
} // namespace api::locale
