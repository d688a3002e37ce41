#include "player/MultipartFormData.h"

#include <cstring>

#include "player/PatternMatching.h"
#include "player/PatternPiece.h"
#include "player/PatternPieceList.h"
#include "player/SkellanString.h"

namespace player {

namespace {

constexpr const char* kUnquotedBoundary = R"( ; \s* boundary \s* = \s*  ( [\'\+\-\.0-9A-Z\_a-z]{1,70} )  ( ; | $ ) )";
constexpr const char* kQuotedBoundary =
    R"( ; \s* boundary \s* = \s*  " ( [\ \'\(\)\+\,\-\.\/0-9\:\=\?A-Z\_a-z]{1,70} ) "  ( ; | $ ) )";
constexpr const char* kDelimiter = R"( ( \x0D\x0A )?  -- %s  ( -- )?  [\ \t]*  ( \x0D\x0A )? )";
constexpr const char* kDelimiterInsideLine = R"( (?<= [^\x0D\x0A] ) -- %s )";
constexpr const char* kTextAfterDelimiter = R"( -- %s ( [\ \t]* [^\x0D\x0A\ \t]+ ) )";
constexpr const char* kTextAfterClosingDelimiter = R"( -- %s -- [\ \t]* [^\x0D\x0A\ \t]+ )";
constexpr const char* kHeaderBlock = R"( ^ ( .+? \x0D\x0A )  ( \x0D\x0A | $ ) )";
constexpr const char* kBareCarriageReturn = R"( \x0D (?! \x0A) )";
constexpr const char* kBareLineFeed = R"( (?<! \x0D) \x0A )";
constexpr const char* kFoldedLine = R"(  \x0D\x0A [\ \t]+ )";
constexpr const char* kLineWithoutColon = R"( \x0D\x0A [^\:\x0D\x0A]+ \x0D\x0A )";
constexpr const char* kContentDisposition = R"( ^ \s* Content-Disposition \s* : \s* ( .* ) )";

bool onlyDashes(const SkellanString& boundary)
{
    for (std::int32_t i = 0; i < boundary.length(); ++i) {
        if (boundary.text()[i] != '-')
            return false;
    }
    return true;
}

int takeBoundary(const char* contentType, const char* pattern, SkellanString& boundary)
{
    PatternMatch match;
    auto length = static_cast<std::int32_t>(std::strlen(contentType));
    int result = patternMatch(contentType, length, pattern, "ix", &match);
    if (result <= 0)
        return result;
    PatternPiece group;
    if (patternSubstring(contentType, match, 1, group) < 0)
        return -1;
    boundary.assign(group.data(), group.length());
    return 1;
}

// Positive when no line of the unfolded header block names a nested multipart or a file.
int checkHeaderLines(const char* block, std::int32_t length)
{
    PatternPieceList lines;
    int count = patternSplit(block, length, "\\x0D\\x0A", "s", lines);
    if (count < 0)
        return -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const PatternPiece& line = *lines.at(i);
        if (line.length() == 0)
            continue;
        PatternMatch match;
        int result = patternMatch(line.data(), line.length(), "multipart", "i", &match);
        if (result != 0)
            return result > 0 ? 0 : -1;
        result = patternMatch(line.data(), line.length(), kContentDisposition, "ix", &match);
        if (result < 0)
            return -1;
        if (result == 0)
            continue;
        PatternPiece value;
        if (patternSubstring(line.data(), match, 1, value) < 0)
            continue;
        PatternMatch file;
        result = patternMatch(value.data(), value.length(), "filename", "i", &file);
        if (result != 0)
            return result > 0 ? 0 : -1;
    }
    return 1;
}

}  // namespace

int extractMultipartBoundary(const char* contentType, SkellanString& boundary)
{
    if (!contentType)
        return 0;
    int result = takeBoundary(contentType, kUnquotedBoundary, boundary);
    if (result != 0)
        return result;
    result = takeBoundary(contentType, kQuotedBoundary, boundary);
    if (result <= 0)
        return result;
    if (boundary.text()[boundary.length() - 1] == ' ') {
        boundary.clear();
        return 0;
    }
    return 1;
}

int checkBoundaryUse(const char* body, std::int32_t length, const char* quotedBoundary, const SkellanString& boundary)
{
    PatternMatch match;
    int result = patternMatch(body, length, kDelimiterInsideLine, "sx", &match, quotedBoundary);
    if (result < 0)
        return result;
    if (result > 0) {
        if (!onlyDashes(boundary))
            return 0;
        std::int32_t start = match.vector[0];
        if (start < 3 || std::memcmp(body + start - 3, "\r\n-", 3) != 0)
            return 0;
    }
    result = patternMatch(body, length, kTextAfterDelimiter, "sx", &match, quotedBoundary);
    if (result < 0)
        return result;
    if (result > 0) {
        std::int32_t textLength = match.vector[3] - match.vector[2];
        if (textLength != 2 || std::memcmp(body + match.vector[2], "--", 2) != 0)
            return 0;
    }
    result = patternMatch(body, length, kTextAfterClosingDelimiter, "sx", &match, quotedBoundary);
    if (result < 0)
        return result;
    return result > 0 ? 0 : 1;
}

int hasBareLineBreak(const char* header, std::int32_t length)
{
    PatternMatch match;
    int result = patternMatch(header, length, kBareCarriageReturn, "sx", &match);
    if (result != 0)
        return result > 0 ? 0 : -1;
    result = patternMatch(header, length, kBareLineFeed, "sx", &match);
    if (result != 0)
        return result > 0 ? 0 : -1;
    return 1;
}

int checkMultipartPart(const char* part, std::int32_t length)
{
    if (length >= 2 && part[0] == '\r' && part[1] == '\n')
        return 1;
    PatternMatch match;
    int result = patternMatch(part, length, kHeaderBlock, "sx", &match);
    if (result <= 0)
        return result;
    PatternPiece block;
    if (patternSubstring(part, match, 1, block) < 0)
        return -1;
    result = hasBareLineBreak(block.data(), block.length());
    if (result <= 0)
        return result;
    PatternPiece unfolded;
    if (patternReplaceAll(block.data(), block.length(), kFoldedLine, "sx", " ", 1, unfolded) < 0)
        return -1;
    result = patternMatch(unfolded.data(), unfolded.length(), kLineWithoutColon, "sx", &match);
    if (result != 0)
        return result > 0 ? 0 : -1;
    return checkHeaderLines(unfolded.data(), unfolded.length());
}

bool checkMultipartFormData(const char* contentType, const char* body, std::int32_t length)
{
    if (length == 0)
        return false;
    if (!contentType || !*contentType || !body || length < 0)
        return true;
    PatternMatch match;
    int result = patternMatch(contentType, static_cast<std::int32_t>(std::strlen(contentType)), "multipart", "i", &match);
    if (result < 0)
        return true;
    if (result == 0)
        return false;
    SkellanString boundary;
    if (extractMultipartBoundary(contentType, boundary) <= 0)
        return true;
    SkellanString quoted;
    if (quotePattern(boundary.text(), boundary.length(), &quoted) < 0 || !quoted.text())
        return true;
    if (checkBoundaryUse(body, length, quoted.text(), boundary) <= 0)
        return true;
    PatternPieceList pieces;
    int count = patternSplit(body, length, kDelimiter, "sx", pieces, quoted.text());
    if (count < 3)
        return true;
    for (std::int32_t i = 1; i < count - 1; ++i) {
        const PatternPiece& part = *pieces.at(i);
        if (checkMultipartPart(part.data() ? part.data() : "", part.length()) <= 0)
            return true;
    }
    return false;
}

}  // namespace player
