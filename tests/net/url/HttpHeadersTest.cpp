#include "net/url/HttpHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

std::string textOf(const HttpHeaders& headers)
{
    return headers.text() ? headers.text() : "<none>";
}

TEST(HttpHeadersTest, ModesBuildTheBlockFromEitherHalfOfARequestText)
{
    struct Case
    {
        const char* text;
        int mode;
        const char* block;
    };
    const Case cases[] = {
        {"text/plain", HttpHeaders::contentType, "Content-Type: text/plain\r\n"},
        {"", HttpHeaders::contentType, "<none>"},
        {nullptr, HttpHeaders::lines, "<none>"},
        {"text/plain\r\nX-A: 1", HttpHeaders::skipFirstLine, "X-A: 1\r\n"},
        {"text/plain\r\n\r\n\nX-A: 1\n", HttpHeaders::skipFirstLine, "X-A: 1\n"},
        {"text/plain", HttpHeaders::skipFirstLine, "<none>"},
        {"A: 1\nB: 2", HttpHeaders::lines, "A: 1\nB: 2\r\n"},
        {"A: 1", 3, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        HttpHeaders headers(c.text, c.mode);
        EXPECT_EQ(textOf(headers), c.block);
        EXPECT_EQ(headers.hasHeaders(), std::string(c.block) != "<none>");
        EXPECT_EQ(textOf(HttpHeaders(headers)), c.block);
    }
}

TEST(HttpHeadersTest, ValuesOfEveryLineWithTheNameJoinInOrder)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"X-A: 1\r\nx-a:  2\r\n", "x-a", "1, 2"},
        // An empty value stays empty: the next line is not read as its value.
        {"A:\r\nB: 1\r\n", "A", ""},
        {"A: \t\r\nA: 2\r\n", "A", "2"},
        {"XA: 1\r\n", "A", ""},
        // A lone CR does not start a line.
        {"B: 0\rA: 1\r\n", "A", ""},
        {"A: 1  \r\nB: 2\r\n", "A", "1  "},
        // The block built from text always ends its last line.
        {"A: 1\r\nA: 2", "A", "1, 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        player::SkellanString out;
        EXPECT_EQ(HttpHeaders(c.text, HttpHeaders::lines).getValue(c.name, out), *c.value != '\0');
        EXPECT_STREQ(out.isEmpty() ? "" : out.text(), c.value);
    }
    player::SkellanString kept("0");
    EXPECT_TRUE(HttpHeaders("A: 1\r\n", HttpHeaders::lines).getValue("A", kept));
    EXPECT_STREQ(kept.text(), "0, 1");
    player::SkellanString none;
    EXPECT_FALSE(HttpHeaders(nullptr, HttpHeaders::lines).getValue("A", none));
}

TEST(HttpHeadersTest, NamesAreListedOnlyWhenEveryLineHasAColon)
{
    auto names = [](const char* text) {
        std::vector<std::string> found;
        for (const player::SkellanString& name : HttpHeaders(text, HttpHeaders::lines).names())
            found.emplace_back(name.text());
        return found;
    };
    EXPECT_EQ(names("A: 1\r\nB: 2\r\n"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names("A: 1\r\nB\r\n"), std::vector<std::string>());
    // A line without a colon merges into the next line's name.
    EXPECT_EQ(names("A\r\nB: 1\r\n"), std::vector<std::string>{"A\r\nB"});
    EXPECT_TRUE(names(nullptr).empty());
}

TEST(HttpHeadersTest, SimpleHeadersAndMultipartTypes)
{
    struct Case
    {
        const char* text;
        bool simple;
        bool multipart;
    };
    const Case cases[] = {
        {"Content-Type: text/plainx\r\n", false, false},
        {"Content-Type: text/plain; charset=utf-8\r\n", true, false},
        {"Accept: */*\r\nX-B: 1\r\n", false, false},
        {"accept-language: en\r\ncontent-language: de\r\n", true, false},
        {"Content-Type: \tMultipart/Form-Data; boundary=x\r\n", true, true},
        {"Content-Type: text/html\r\n", false, false},
        {"Content-Type: text/plain\xC3\r\n", true, false},
        {nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        bool multipart = true;
        EXPECT_EQ(HttpHeaders(c.text, HttpHeaders::lines).isSimple(&multipart), c.simple);
        EXPECT_EQ(multipart, c.multipart);
    }
}

TEST(HttpHeadersTest, ARefererGoesOnlyWhereItsSchemeAllows)
{
    struct Case
    {
        const char* target;
        const char* referer;
        bool allowed;
    };
    const Case cases[] = {
        {"https://a/x", "https://b/y", true},
        {"HTTPS://a/x", "http://b/y", true},
        {"http://a/x", "https://b/y", false},
        {"http://a/x", "file:///c/y", false},
        {"https://a/x", "file:///c/y", false},
        {"http://a/x", "app:/main.swf", true},
        {"http://a/x", "app-storage:/x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRefererAllowed(c.target, c.referer), c.allowed) << c.target << " " << c.referer;
}

} // namespace
} // namespace net
