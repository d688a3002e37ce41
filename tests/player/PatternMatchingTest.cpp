#include "player/PatternMatching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/MultipartFormData.h"
#include "player/PatternPiece.h"
#include "player/PatternPieceList.h"
#include "player/SkellanString.h"

namespace {

std::vector<std::string> split(const std::string& subject, const char* pattern, const char* flags = "")
{
    player::PatternPieceList list;
    int count = player::patternSplit(subject.data(), static_cast<std::int32_t>(subject.size()), pattern, flags, list);
    std::vector<std::string> pieces;
    if (count < 0)
        return {"<error>"};
    for (int i = 0; i < count; ++i)
        pieces.emplace_back(list.at(i)->data() ? std::string(list.at(i)->data(), list.at(i)->length()) : "");
    return pieces;
}

bool refused(const char* contentType, const std::string& body)
{
    return player::checkMultipartFormData(contentType, body.data(), static_cast<std::int32_t>(body.size()));
}

std::string field(const std::string& name, const std::string& value, const std::string& extra = "")
{
    return "Content-Disposition: form-data; name=\"" + name + "\"" + extra + "\r\n\r\n" + value;
}

std::string body(const std::string& boundary, const std::vector<std::string>& parts, const std::string& tail = "\r\n")
{
    std::string text;
    for (const auto& part : parts)
        text += "--" + boundary + "\r\n" + part + "\r\n";
    return text + "--" + boundary + "--" + tail;
}

const char* kFormType = "multipart/form-data; boundary=XyZ123";

}  // namespace

TEST(PatternMatching, FlagsAndMatches)
{
    player::PatternMatch match;
    EXPECT_EQ(player::patternMatch("A\nb", 3, "a . B", "isx", &match), 1);
    EXPECT_EQ(player::patternMatch("abc", 3, "b", "q", &match), -1);
    EXPECT_EQ(player::patternMatch("abc", 3, "(", "", &match), -1);
    EXPECT_EQ(player::patternMatch("abc", 0, "b", "", &match), 0);
    EXPECT_EQ(player::patternMatch(nullptr, 3, "b", "", &match), -1);
    EXPECT_EQ(player::patternMatch("abc", 3, "", "", &match), -1);
    EXPECT_EQ(player::patternMatch("abc", 3, "b", "", nullptr), -1);
    EXPECT_EQ(player::patternMatch("abc", 3, "z", "", &match), 0);
    EXPECT_EQ(player::patternMatch("^x", 2, "^\\^%s$", "m", &match, "x"), 1);
    EXPECT_EQ(player::patternMatch("n=42;", 5, "n=(%d)", "", &match, 42), 2);
    player::PatternPiece group;
    EXPECT_EQ(player::patternSubstring("n=42;", match, 1, group), 2);
    EXPECT_EQ(std::string(group.data(), group.length()), "42");
    EXPECT_EQ(player::patternSubstring("n=42;", match, 5, group), -1);
}

TEST(PatternMatching, SplitAndReplace)
{
    EXPECT_EQ(split("a--b--c", "--"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split("abc", "--"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(split("--a--", "--"), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(split("", "--"), (std::vector<std::string>{""}));
    EXPECT_EQ(split("ab", "x*"), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(split("axxb", "x*"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split("aXb", "x?", "i"), (std::vector<std::string>{"a", "b"}));

    player::PatternPiece out;
    EXPECT_EQ(player::patternReplaceAll("abc", 3, "--", "", "+", 1, out), 0);
    EXPECT_EQ(std::string(out.data(), out.length()), "abc");
    EXPECT_EQ(player::patternReplaceAll("a\r\n b\r\n\tc", 9, "\\x0D\\x0A [\\ \\t]+", "x", " ", 1, out), 2);
    EXPECT_EQ(std::string(out.data(), out.length()), "a b c");
    EXPECT_EQ(player::patternReplaceAll("", 0, "--", "", "+", 1, out), 0);
    EXPECT_EQ(out.data(), nullptr);
}

TEST(PatternMatching, QuotePattern)
{
    player::SkellanString quoted;
    EXPECT_EQ(player::quotePattern("a.b", 3, &quoted), 1);
    EXPECT_STREQ(quoted.text(), "a\\.b");
    EXPECT_EQ(player::quotePattern("\r_ ", 3, &quoted), 1);
    EXPECT_STREQ(quoted.text(), "\\x0D_\\ ");
    EXPECT_EQ(player::quotePattern("x", 0, &quoted), 1);
    EXPECT_EQ(quoted.text(), nullptr);
    EXPECT_EQ(player::quotePattern(nullptr, 1, &quoted), -1);
    EXPECT_EQ(player::quotePattern("x", 1, nullptr), -1);
    const std::string nasty = "a+b(c)?'$ #";
    player::quotePattern(nasty.data(), static_cast<std::int32_t>(nasty.size()), &quoted);
    player::PatternMatch match;
    EXPECT_EQ(player::patternMatch(nasty.data(), static_cast<std::int32_t>(nasty.size()), "^%s$", "x", &match, quoted.text()), 1);
}

TEST(MultipartFormData, PlainFieldsAreSent)
{
    EXPECT_FALSE(refused(kFormType, body("XyZ123", {field("a", "1"), field("b", "two words")})));
    EXPECT_FALSE(refused(kFormType, body("XyZ123", {field("a", "1")}, "\r\nan epilogue\r\non later lines")));
    EXPECT_FALSE(refused("multipart/form-data; boundary=\"with space\"; charset=x",
                         body("with space", {field("a", "1")})));
    EXPECT_FALSE(refused(kFormType, body("XyZ123", {"\r\nno headers"})));
    EXPECT_FALSE(refused(kFormType,
                         body("XyZ123", {"Content-Disposition: form-data;\r\n name=\"folded\"\r\n\r\nv"})));
}

TEST(MultipartFormData, WhatIsRefused)
{
    struct Case {
        const char* name;
        const char* contentType;
        std::string body;
    } cases[] = {
        {"file part", kFormType, body("XyZ123", {field("a", "1"), field("f", "data", "; filename=\"x.txt\"")})},
        {"folded file name", kFormType,
         body("XyZ123", {"Content-Disposition: form-data; name=\"f\";\r\n FileName=\"x\"\r\n\r\nv"})},
        {"bare LF headers", kFormType, body("XyZ123", {"Content-Disposition: form-data; name=\"a\"\n\nv"})},
        {"bare CR in headers", kFormType,
         body("XyZ123", {"Content-Disposition: form-data;\r name=\"a\"\r\n\r\nv"})},
        {"nested multipart", kFormType,
         body("XyZ123", {"Content-Disposition: form-data; name=\"a\"\r\nContent-Type: multipart/mixed\r\n\r\nv"})},
        {"header line without colon", kFormType,
         body("XyZ123", {"Content-Disposition: form-data; name=\"a\"\r\nnot a header\r\n\r\nv"})},
        {"text after closing delimiter", kFormType, body("XyZ123", {field("a", "1")}, " trailing\r\n")},
        {"text after a delimiter", kFormType, "--XyZ123 junk\r\n" + field("a", "1") + "\r\n--XyZ123--\r\n"},
        {"delimiter inside a line", kFormType, body("XyZ123", {field("a", "x--XyZ123")})},
        {"too few pieces", kFormType, "--XyZ123--\r\n"},
        {"no boundary", "multipart/form-data", body("XyZ123", {field("a", "1")})},
        {"boundary of 71 characters", nullptr, ""},
        {"empty content type", "", "x"},
        {"no content type", nullptr, "x"},
        {"quoted boundary ending in a space", "multipart/form-data; boundary=\"ab \"", body("ab ", {field("a", "1")})},
    };
    const std::string longBoundary(71, 'b');
    const std::string longType = "multipart/form-data; boundary=" + longBoundary;
    cases[11].contentType = longType.c_str();
    cases[11].body = body(longBoundary, {field("a", "1")});
    for (const auto& c : cases)
        EXPECT_TRUE(refused(c.contentType, c.body)) << c.name;
}

TEST(MultipartFormData, NonMultipartAndEmptyBodies)
{
    EXPECT_FALSE(refused("text/plain", "anything --at all\r\n"));
    EXPECT_FALSE(refused(kFormType, ""));
    EXPECT_FALSE(refused(nullptr, ""));
    const std::string seventy(70, 'b');
    EXPECT_FALSE(refused(("multipart/form-data; boundary=" + seventy).c_str(), body(seventy, {field("a", "1")})));
}

TEST(MultipartFormData, DashOnlyBoundaries)
{
    EXPECT_FALSE(refused("multipart/form-data; boundary=-", body("-", {field("a", "1")})));
    player::SkellanString boundary;
    EXPECT_EQ(player::extractMultipartBoundary("multipart/form-data; BOUNDARY = abc;x", boundary), 1);
    EXPECT_STREQ(boundary.text(), "abc");
    EXPECT_EQ(player::hasBareLineBreak("a\r\nb\r\n", 6), 1);
    EXPECT_EQ(player::hasBareLineBreak("a\nb", 3), 0);
}

TEST(MultipartFormData, DamagedBodiesNeverBreakTheCheck)
{
    const std::string valid = body("XyZ123", {field("a", "1"), field("b", "2")});
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        std::string damaged = valid;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            std::size_t at = next() % damaged.size();
            switch (next() % 3) {
            case 0: damaged[at] = static_cast<char>(next() >> 8); break;
            case 1: damaged.erase(at, 1 + next() % 8); break;
            default: damaged.insert(at, 1, "\r\n-\"; "[next() % 6]); break;
            }
            if (damaged.empty())
                damaged = "x";
        }
        refused(kFormType, damaged);
    }
    EXPECT_FALSE(refused(kFormType, valid));
}
