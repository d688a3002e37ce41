#include "platform/host/uikit/WebPageScan.h"

#include "platform/host/core/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform::ui {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Tag
{
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;

    const std::string* attribute(const char* wanted) const
    {
        for (const auto& [key, value] : attributes)
            if (key == wanted)
                return &value;
        return nullptr;
    }
};

// Reads the tag that starts at html[at] == '<'; answers the position after its '>' (the end of
// the text for an unclosed tag).
size_t readTag(std::string_view html, size_t at, Tag& tag)
{
    size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '>' && html[i] != '/')
        ++i;
    tag.name = lower(html.substr(nameStart, i - nameStart));
    while (i < html.size() && html[i] != '>') {
        if (isSpace(html[i]) || html[i] == '/') {
            ++i;
            continue;
        }
        const size_t keyStart = i;
        while (i < html.size() && !isSpace(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/')
            ++i;
        std::string key = lower(html.substr(keyStart, i - keyStart));
        while (i < html.size() && isSpace(html[i]))
            ++i;
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && isSpace(html[i]))
                ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                const size_t end = html.find(quote, i);
                const size_t stop = end == std::string_view::npos ? html.size() : end;
                value = decodeHtmlEntities(html.substr(i, stop - i));
                i = stop == html.size() ? stop : stop + 1;
            } else {
                const size_t valueStart = i;
                while (i < html.size() && !isSpace(html[i]) && html[i] != '>')
                    ++i;
                value = decodeHtmlEntities(html.substr(valueStart, i - valueStart));
            }
        }
        if (!key.empty())
            tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    return i < html.size() ? i + 1 : i;
}

// The position of the closing tag of a raw-text element (script, style, title, textarea), or the end.
// `name` is in lower case.
size_t rawTextEnd(std::string_view html, size_t from, const std::string& name)
{
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        const std::string_view candidate = html.substr(at + 2, name.size());
        if (candidate.size() == name.size()
            && std::equal(candidate.begin(), candidate.end(), name.begin(),
                          [](char c, char wanted) { return std::tolower(static_cast<unsigned char>(c)) == wanted; }))
            return at;
    }
    return html.size();
}

std::string collapsed(const std::string& text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (isSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void readRefresh(const std::string& content, WebPageScan& page)
{
    char* end = nullptr;
    const double seconds = std::strtod(content.c_str(), &end);
    if (end == content.c_str() || !(seconds >= 0))
        return;
    page.refreshSeconds = seconds;
    std::string_view rest(end);
    while (!rest.empty() && (isSpace(rest.front()) || rest.front() == ';' || rest.front() == ','))
        rest.remove_prefix(1);
    if (lower(rest.substr(0, 3)) == "url") {
        rest.remove_prefix(3);
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '=')
            rest.remove_prefix(1);
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
            const char quote = rest.front();
            rest.remove_prefix(1);
            rest = rest.substr(0, rest.find(quote));
        }
    }
    page.refreshUrl = std::string(rest);
    while (!page.refreshUrl.empty() && isSpace(page.refreshUrl.back()))
        page.refreshUrl.pop_back();
}

} // namespace

std::string decodeHtmlEntities(std::string_view text)
{
    static const std::pair<const char*, uint32_t> kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An entity is at most ten characters to its ';': the search looks no further.
        const size_t found = text[i] == '&' ? text.substr(i, 11).find(';') : std::string_view::npos;
        const size_t semicolon = found == std::string_view::npos ? found : i + found;
        if (semicolon == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && end && *end == '\0' && std::isxdigit(static_cast<unsigned char>(digits[0]))) {
                host::appendUtf8(out, code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : uint32_t(code));
                decoded = true;
            }
        } else {
            for (const auto& [entity, code] : kNamed)
                if (name == entity) {
                    host::appendUtf8(out, code);
                    decoded = true;
                    break;
                }
        }
        if (!decoded) {
            out += text[i];
            continue;
        }
        i = semicolon;
    }
    return out;
}

WebPageScan scanWebPage(std::string_view html)
{
    WebPageScan page;
    bool titled = false;
    size_t i = 0;
    while (i < html.size()) {
        const size_t open = html.find('<', i);
        if (open == std::string_view::npos)
            break;
        if (html.substr(open, 4) == "<!--") {
            const size_t close = html.find("-->", open + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        if (open + 1 >= html.size() || !(std::isalpha(static_cast<unsigned char>(html[open + 1])) || html[open + 1] == '/')) {
            i = open + 1;
            continue;
        }
        Tag tag;
        i = readTag(html, open, tag);
        if (tag.closing)
            continue;
        if (tag.name == "script" || tag.name == "style" || tag.name == "title" || tag.name == "textarea") {
            const size_t end = rawTextEnd(html, i, tag.name);
            if (tag.name == "title" && !titled) {
                page.title = collapsed(decodeHtmlEntities(html.substr(i, end - i)));
                titled = true;
            }
            i = end;
        } else if (tag.name == "a" || tag.name == "area") {
            if (const std::string* href = tag.attribute("href"))
                page.links.push_back(*href);
        } else if (tag.name == "frame" || tag.name == "iframe") {
            if (const std::string* src = tag.attribute("src"))
                page.frames.push_back(*src);
        } else if (tag.name == "base") {
            const std::string* href = tag.attribute("href");
            if (href && page.base.empty())
                page.base = *href;
        } else if (tag.name == "meta") {
            const std::string* equiv = tag.attribute("http-equiv");
            const std::string* content = tag.attribute("content");
            if (equiv && content && lower(*equiv) == "refresh" && page.refreshSeconds < 0)
                readRefresh(*content, page);
        }
    }
    return page;
}

} // namespace platform::ui
