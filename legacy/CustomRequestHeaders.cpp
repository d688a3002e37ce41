#include "legacy/CustomRequestHeaders.h"

#include <algorithm>
#include <array>
#include <forward_list>
#include <string_view>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/CStringFunctions.h"

namespace legacy {

namespace {

constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded";

constexpr std::array<std::string_view, 49> kRefusedNames = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
    "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
    "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
    "OPTIONS", "TRACE", "x-skellan-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect",
    "Keep-Alive", "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
    "If-Modified-Since",
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return player::foldToLower(static_cast<unsigned char>(x)) == player::foldToLower(static_cast<unsigned char>(y));
           });
}

bool validValue(std::string_view value)
{
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 32 && byte != 127;
    });
}

bool validName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte != ':' && byte < 127;
    });
}

bool refusedByTable(std::string_view name)
{
    if (name.size() >= 4 && equalsIgnoringCase(name.substr(0, 4), "Sec-"))
        return true;
    return std::any_of(kRefusedNames.begin(), kRefusedNames.end(), [name](std::string_view refused) { return equalsIgnoringCase(name, refused); });
}

struct Header {
    std::string name;
    std::string value;
};

}  // namespace

std::optional<std::string> buildCustomRequestHeaders(const char* contentType, ScriptAtom list,
                                                     HeaderErrorReporter* reporter, HeaderNameChecker* checker,
                                                     int* customContentType)
{
    std::forward_list<Header> headers;
    if (ScriptObject* pairs = LegacyContext::asObject(list)) {
        LegacyContext& context = pairs->context();
        for (std::int32_t k = 0; k + 1 < pairs->getLength(); k += 2) {
            const StringRep16* nameText = LegacyContext::asText(pairs->getMember(context.internUtf8Name(std::to_string(k))));
            const StringRep16* valueText = LegacyContext::asText(pairs->getMember(context.internUtf8Name(std::to_string(k + 1))));
            if (!nameText || !valueText)
                continue;
            std::string name = nameText->newEncodedCopy();
            std::string value = valueText->newEncodedCopy();
            if (name.empty() || value.empty())
                continue;
            std::string converted = name;
            std::replace(converted.begin(), converted.end(), '_', '-');
            bool refused = !validValue(value) ||
                           !validName(converted) || (checker ? checker->refuses(converted) : refusedByTable(converted));
            if (refused) {
                if (!reporter)
                    continue;
                reporter->raise(HeaderErrorReporter::kHeaderRefused, name);
                return std::nullopt;
            }
            auto same = std::find_if(headers.begin(), headers.end(), [&](const Header& header) { return equalsIgnoringCase(header.name, name); });
            if (same != headers.end())
                same->value = std::move(value);
            else
                headers.push_front({std::move(name), std::move(value)});
        }
    }

    std::string type(kDefaultContentType);
    if (contentType && *contentType) {
        std::string_view given(contentType);
        bool printable = std::all_of(given.begin(), given.end(), [](char c) { return c >= 32 && c <= 126; });
        if (printable) {
            type = given;
            if (customContentType)
                *customContentType = 1;
        } else if (reporter) {
            reporter->raise(HeaderErrorReporter::kHeaderRefused, std::string(given));
            return std::nullopt;
        }
    }
    std::string lines;
    for (const Header& header : headers) {
        if (equalsIgnoringCase(header.name, "Content-Type")) {
            type = header.value;
            if (customContentType)
                *customContentType = 1;
            continue;
        }
        lines += "\r\n" + header.name + ": " + header.value;
    }
    return type + lines;
}

}  // namespace legacy
