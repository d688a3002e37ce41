#include "storage/SkellanFileString.h"

#include <gtest/gtest.h>

namespace storage {
namespace {

TEST(SkellanFileStringTest, AnEmptyPathHasEmptyForms)
{
    SkellanFileString path;
    EXPECT_TRUE(path.isEmpty());
    EXPECT_STREQ(path.utf8(), "");
    EXPECT_STREQ(path.fileSystemPath(), "");
    EXPECT_TRUE(path.utf16().empty());
    EXPECT_TRUE(path.equals(SkellanFileString("")));
    EXPECT_FALSE(SkellanFileString("A").equals(SkellanFileString("a")));
}

TEST(SkellanFileStringTest, ComponentsJoinWithOneSlashAndKeepTheirOwn)
{
    struct Case {
        const char* path;
        const char* component;
        const char* joined;
    } cases[] = {
        {"", "name", "/name"}, {"dir/", "name", "dir/name"}, {"dir", "name", "dir/name"}, {"dir", "/name", "dir//name"},
    };
    for (const Case& c : cases) {
        SkellanFileString path(c.path);
        path.appendComponent(SkellanFileString(c.component));
        EXPECT_EQ(path.text(), c.joined) << c.path << " + " << c.component;
    }

    SkellanFileString path("dir");
    EXPECT_FALSE(path.ensureTrailingChar(0));
    EXPECT_TRUE(path.ensureTrailingChar('/'));
    EXPECT_FALSE(path.ensureTrailingChar('/'));
    path.appendRaw(SkellanFileString("a"));
    path.prepend(SkellanFileString("/"));
    EXPECT_EQ(path.text(), "/dir/a");
    EXPECT_EQ(SkellanFileString::concat(path, SkellanFileString(".sol")).text(), "/dir/a.sol");
}

TEST(SkellanFileStringTest, SplittingTakesTheLastComponent)
{
    struct Case {
        const char* path;
        bool split;
        const char* rest;
        const char* last;
    } cases[] = {
        {"a/b/c", true, "a/b", "c"}, {"c", false, "c", "c"}, {"/c", true, "", "c"}, {"a/", true, "a", ""},
    };
    for (const Case& c : cases) {
        SkellanFileString path(c.path);
        SkellanFileString last("stale");
        EXPECT_EQ(path.splitLastComponent(&last), c.split) << c.path;
        EXPECT_EQ(path.text(), c.rest) << c.path;
        EXPECT_EQ(last.text(), c.last) << c.path;
    }
    SkellanFileString path("a/b");
    EXPECT_TRUE(path.splitLastComponent());
    EXPECT_EQ(path.text(), "a");
}

TEST(SkellanFileStringTest, Utf16ConvertsBothWaysAndRefusesLoneSurrogates)
{
    // "Fé/日本/𝄞" with U+1D11E as a surrogate pair.
    const char16_t units[] = {u'F', 0x00E9, u'/', 0x65E5, 0x672C, u'/', 0xD834, 0xDD1E, 0};
    SkellanFileString path("old");
    ASSERT_TRUE(path.setUtf16(units));
    EXPECT_EQ(path.text(), "F\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9D\x84\x9E");
    EXPECT_STREQ(path.fileSystemPath(), path.utf8());
    EXPECT_EQ(path.utf16(), std::u16string(units));

    for (const std::u16string& bad : {std::u16string {u'a', char16_t(0xD834)}, std::u16string {char16_t(0xDD1E), u'b'}}) {
        SkellanFileString refused("old");
        EXPECT_FALSE(refused.setUtf16(bad.c_str()));
        EXPECT_TRUE(refused.isEmpty());
    }
    EXPECT_EQ(SkellanFileString("a\xFF").utf16(), u"a\uFFFD");
}

} // namespace
} // namespace storage
