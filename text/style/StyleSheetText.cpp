#include "text/style/StyleSheetText.h"

namespace text {

namespace {

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

class CssReader {
 public:
    explicit CssReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }
    size_t position() const { return pos_; }
    std::string_view between(size_t from, size_t to) const { return text_.substr(from, to - from); }

    void skipSpaces()
    {
        while (!atEnd() && isSpace(peek()))
            ++pos_;
    }

    // White space and comments; an unterminated comment runs to the end.
    void skip()
    {
        for (;;) {
            skipSpaces();
            if (text_.substr(pos_, 2) != "/*")
                return;
            const size_t close = text_.find("*/", pos_ + 2);
            pos_ = close == std::string_view::npos ? text_.size() : close + 2;
        }
    }

    // Up to the first of the stop characters or white space.
    void scanToAny(std::string_view stops, bool spaceStops)
    {
        while (!atEnd() && !(spaceStops && isSpace(peek())) && stops.find(peek()) == std::string_view::npos)
            ++pos_;
    }

 private:
    std::string_view text_;
    size_t pos_ = 0;
};

// font-size gives fontSize: a "-" before another character goes and a lower-case letter after it is raised.
std::string camelCase(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-' && i + 1 < name.size()) {
            const char next = name[++i];
            out += next >= 'a' && next <= 'z' ? char(next - 'a' + 'A') : next;
        } else {
            out += name[i];
        }
    }
    return out;
}

constexpr size_t maxSelectors = 16;

} // namespace

void CssStyle::set(const std::string& property, const std::string& value)
{
    for (auto& entry : properties) {
        if (entry.first == property) {
            entry.second = value;
            return;
        }
    }
    properties.emplace_back(property, value);
}

std::optional<std::vector<CssStyle>> parseStyleSheetText(std::string_view text)
{
    std::vector<CssStyle> styles;
    auto styleFor = [&styles](const std::string& name) -> CssStyle& {
        for (CssStyle& style : styles) {
            if (style.name == name) {
                style.properties.clear();
                return style;
            }
        }
        styles.push_back({name, {}});
        return styles.back();
    };

    CssReader in(text);
    for (;;) {
        std::vector<std::string> group;
        for (;;) {
            in.skip();
            if (in.atEnd())
                return styles;
            if (group.size() == maxSelectors)
                return std::nullopt;
            const size_t start = in.position();
            in.scanToAny(",{", true);
            if (in.atEnd())
                return std::nullopt;
            std::string name(in.between(start, in.position()));
            for (char& c : name)
                c = lowerAscii(c);
            styleFor(name);
            group.push_back(std::move(name));
            in.skip();
            if (in.atEnd())
                return std::nullopt;
            const char next = in.peek();
            in.advance();
            if (next == '{')
                break;
            if (next != ',')
                return std::nullopt;
            if (in.atEnd())
                return styles;
        }
        if (in.atEnd())
            return styles;

        for (bool first = true;; first = false) {
            if (!first && (in.atEnd() || in.peek() == '}'))
                break;
            in.skipSpaces();
            if (!in.atEnd() && in.peek() == '}')
                break;
            const size_t nameStart = in.position();
            in.scanToAny(":", true);
            in.skip();
            if (in.atEnd() || in.peek() != ':')
                return std::nullopt;
            const std::string property = camelCase(in.between(nameStart, in.position()));
            in.advance();
            in.skip();
            if (in.atEnd())
                return std::nullopt;
            const size_t valueStart = in.position();
            in.scanToAny(";}\n\r", false);
            if (in.atEnd())
                return std::nullopt;
            const std::string value(in.between(valueStart, in.position()));
            if (in.peek() == ';')
                in.advance();
            for (const std::string& selector : group) {
                for (CssStyle& style : styles) {
                    if (style.name == selector)
                        style.set(property, value);
                }
            }
            in.skip();
        }
        if (in.atEnd())
            return styles;
        in.advance();
        if (in.atEnd())
            return styles;
    }
}

std::optional<std::string> parseCssFontFamily(std::string_view text)
{
    std::string out;
    bool any = false;
    auto append = [&](std::string_view name) {
        if (name.empty())
            return;
        if (any)
            out += ',';
        any = true;
        if (equalsIgnoringAsciiCase(name, "sans-serif"))
            out += "_sans";
        else if (equalsIgnoringAsciiCase(name, "serif"))
            out += "_serif";
        else if (equalsIgnoringAsciiCase(name, "mono"))
            out += "_typewriter";
        else
            out += name;
    };
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        if (text[pos] == '"') {
            const size_t close = text.find('"', pos + 1);
            const std::string_view name = text.substr(pos + 1, (close == std::string_view::npos ? text.size() : close) - pos - 1);
            pos = close == std::string_view::npos ? text.size() : close + 1;
            while (pos < text.size() && isSpace(text[pos]))
                ++pos;
            if (pos < text.size()) {
                if (text[pos] != ',')
                    break;
                ++pos;
            }
            append(name);
            continue;
        }
        const size_t comma = text.find(',', pos);
        append(text.substr(pos, (comma == std::string_view::npos ? text.size() : comma) - pos));
        pos = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    if (!any)
        return std::nullopt;
    return out;
}

uint32_t parseCssColor(std::string_view text)
{
    if (text.empty() || text[0] != '#')
        return 0;
    uint32_t value = 0;
    size_t pos = 1;
    for (int32_t digits = 0; digits < 6 && pos < text.size(); ++digits, ++pos) {
        const char c = text[pos];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            break;
        value = value << 4 | digit;
    }
    for (; pos < text.size(); ++pos) {
        if (!isSpace(text[pos]))
            return 0;
    }
    return value;
}

} // namespace text
