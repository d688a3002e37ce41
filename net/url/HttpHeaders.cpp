#include "net/url/HttpHeaders.h"

#include "player/CStringFunctions.h"

#include <cctype>
#include <cstring>

namespace net {

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The tchar set of RFC 7230.
bool isTokenChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 128 && (std::isalnum(byte) || std::strchr("!#$%&'*+-.^_`|~", c)) && c != '\0';
}

const char* startsWithNoCase(const char* text, const char* prefix)
{
    return player::skipPrefixNoCase(text, prefix);
}

} // namespace

HttpHeaders::HttpHeaders(const char* text, int mode)
{
    if (!text || !*text)
        return;
    switch (mode) {
    case lines:
        text_ = text;
        break;
    case contentType:
        text_ = std::string("Content-Type: ") + text;
        break;
    case skipFirstLine: {
        const char* rest = text + std::strcspn(text, "\r\n");
        while (isLineEnd(*rest))
            ++rest;
        if (!*rest)
            return;
        text_ = rest;
        break;
    }
    default:
        return;
    }
    if (!isLineEnd(text_.back()))
        text_ += "\r\n";
    hasText_ = true;
}

std::vector<player::SkellanString> HttpHeaders::names() const
{
    std::vector<player::SkellanString> found;
    if (!hasText_)
        return found;
    const char* line = text_.c_str();
    for (;;) {
        // A line without a colon runs into the next line's name.
        const char* colon = std::strchr(line, ':');
        if (!colon)
            return {};
        player::SkellanString name;
        name.assign(line, int32_t(colon - line));
        found.push_back(std::move(name));
        const char* end = colon + std::strcspn(colon, "\r\n");
        if (!*end)
            return found;
        while (isLineEnd(*end))
            ++end;
        if (!*end)
            return found;
        line = end;
    }
}

bool HttpHeaders::getValue(const char* name, player::SkellanString& out) const
{
    if (!hasText_)
        return false;
    const std::string pattern = std::string(name) + ":";
    const char* text = text_.c_str();
    for (const char* at = text; *at; ++at) {
        if (at != text && at[-1] != '\n')
            continue;
        const char* value = startsWithNoCase(at, pattern.c_str());
        if (!value)
            continue;
        // Blanks are skipped within the line only: an empty value never takes the next line's.
        while (*value == ' ' || *value == '\t')
            ++value;
        const size_t length = std::strcspn(value, "\r\n");
        if (length == 0 || !value[length])
            continue;
        if (!out.isEmpty())
            out.appendCString(", ");
        out.appendBytes(value, int64_t(length));
        at = value + length - 1;
    }
    return !out.isEmpty();
}

bool HttpHeaders::isSimple(bool* multipart) const
{
    if (multipart)
        *multipart = false;
    if (!hasText_)
        return true;
    static const char* const kSimpleNames[] = {"Accept:", "Accept-Language:", "Content-Language:"};
    static const char* const kSimpleTypes[] = {"application/x-www-form-urlencoded", "multipart/form-data", "text/plain"};
    const char* line = text_.c_str();
    while (*line) {
        bool simple = false;
        for (const char* simpleName : kSimpleNames)
            simple = simple || startsWithNoCase(line, simpleName);
        if (const char* type = startsWithNoCase(line, "Content-Type:")) {
            while (*type && isBlank(*type))
                ++type;
            for (const char* simpleType : kSimpleTypes) {
                const char* after = startsWithNoCase(type, simpleType);
                if (!after || isTokenChar(*after))
                    continue;
                simple = true;
                if (multipart && std::strcmp(simpleType, "multipart/form-data") == 0)
                    *multipart = true;
            }
        }
        if (!simple)
            return false;
        line += std::strcspn(line, "\r\n");
        while (isLineEnd(*line))
            ++line;
    }
    return true;
}

bool isRefererAllowed(const char* targetUrl, const char* refererUrl)
{
    if (startsWithNoCase(targetUrl, "https:") && startsWithNoCase(refererUrl, "https:"))
        return true;
    return startsWithNoCase(refererUrl, "http:") || startsWithNoCase(refererUrl, "app:") || startsWithNoCase(refererUrl, "app-storage:");
}

} // namespace net
