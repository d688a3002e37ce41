// Style sheet text (class 113): selectors with their declarations, font-family lists and colours.
#include "legacy/natives/LegacyStyleSheet.h"

namespace legacy {

namespace {

constexpr std::size_t kMaxSelectorsPerRule = 16;

bool isWhite(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::size_t skipWhite(std::string_view text, std::size_t position)
{
    while (position < text.size() && isWhite(text[position]))
        ++position;
    return position;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// "-x" gives "X" for a lower-case letter, "x" for any other character; a final "-" stays.
std::string propertyName(std::string_view text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || i + 1 == text.size()) {
            name += text[i];
            continue;
        }
        const char next = text[++i];
        name += next >= 'a' && next <= 'z' ? static_cast<char>(next - 32) : next;
    }
    return name;
}

class StyleParser {
public:
    StyleParser(std::string_view text, int version) : text_(text), version_(version) {}

    std::optional<std::vector<LegacyStyleSelector>> parse()
    {
        for (;;) {
            switch (readSelectors()) {
            case Step::Declarations:
                readDeclarations();
                break;
            case Step::End:
                if (errorPending_)
                    return std::nullopt;
                return std::move(result_);
            case Step::Fail:
                return std::nullopt;
            }
        }
    }

private:
    enum class Step { Declarations, End, Fail };

    bool atEnd() const { return position_ >= text_.size(); }
    char current() const { return text_[position_]; }

    Step readSelectors()
    {
        ruleSelectors_.clear();
        for (;;) {
            position_ = legacyCssSkip(text_, position_);
            const std::size_t start = position_;
            while (!atEnd() && !isWhite(current()) && current() != ',' && current() != '{')
                ++position_;
            if (atEnd())
                return start == position_ ? Step::End : Step::Fail;
            if (ruleSelectors_.size() == kMaxSelectorsPerRule)
                return Step::Fail;
            ruleSelectors_.push_back(result_.size());
            result_.push_back({std::string(text_.substr(start, position_ - start)), {}});
            position_ = legacyCssSkip(text_, position_);
            if (atEnd())
                return Step::Fail;
            if (current() == '{') {
                ++position_;
                return Step::Declarations;
            }
            if (current() != ',')
                return Step::Fail;
            ++position_;
            if (legacyCssSkip(text_, position_) >= text_.size())
                return Step::End;
        }
    }

    // An error leaves the position where it was found: parsing goes on there as if a rule began.
    void readDeclarations()
    {
        for (;;) {
            position_ = version_ >= 8 ? legacyCssSkip(text_, position_) : skipWhite(text_, position_);
            if (atEnd())
                return;
            if (version_ >= 8 && current() == '}') {
                ++position_;
                return;
            }
            const std::size_t nameStart = position_;
            while (!atEnd() && !isWhite(current()) && current() != ':')
                ++position_;
            position_ = legacyCssSkip(text_, position_);
            if (atEnd() || current() != ':') {
                errorPending_ = true;
                return;
            }
            const std::string name = propertyName(text_.substr(nameStart, position_ - nameStart));
            position_ = legacyCssSkip(text_, position_ + 1);
            const std::size_t valueStart = position_;
            while (!atEnd() && current() != ';' && current() != '\n' && current() != '\r' && current() != '}')
                ++position_;
            if (atEnd() || position_ == valueStart) {
                errorPending_ = true;
                return;
            }
            const std::string value(text_.substr(valueStart, position_ - valueStart));
            for (std::size_t index : ruleSelectors_)
                result_[index].properties.emplace_back(name, value);
            if (current() == ';')
                ++position_;
            position_ = legacyCssSkip(text_, position_);
            if (!atEnd() && current() == '}') {
                ++position_;
                return;
            }
        }
    }

    std::string_view text_;
    int version_;
    std::size_t position_ = 0;
    bool errorPending_ = false;
    std::vector<LegacyStyleSelector> result_;
    // Where this rule's selectors lie in the result.
    std::vector<std::size_t> ruleSelectors_;
};

}  // namespace

std::size_t legacyCssSkip(std::string_view text, std::size_t position)
{
    while (position < text.size()) {
        if (isWhite(text[position])) {
            ++position;
        } else if (text.substr(position, 2) == "/*") {
            const std::size_t close = text.find("*/", position + 2);
            position = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            break;
        }
    }
    return position;
}

std::optional<std::vector<LegacyStyleSelector>> parseLegacyStyleText(std::string_view text, int contentVersion)
{
    return StyleParser(text, contentVersion).parse();
}

std::string convertLegacyFontFamilies(std::string_view list)
{
    std::vector<std::string_view> names;
    std::size_t position = 0;
    for (;;) {
        position = skipWhite(list, position);
        if (position >= list.size())
            break;
        if (list[position] == '"') {
            const std::size_t close = list.find('"', position + 1);
            if (close == std::string_view::npos)
                break;
            const std::size_t after = skipWhite(list, close + 1);
            if (after < list.size() && list[after] != ',')
                break;
            names.push_back(list.substr(position + 1, close - position - 1));
            position = after + 1;
            continue;
        }
        const std::size_t comma = list.find(',', position);
        names.push_back(list.substr(position, comma == std::string_view::npos ? std::string_view::npos : comma - position));
        if (comma == std::string_view::npos)
            break;
        position = comma + 1;
    }
    std::string joined;
    for (std::string_view name : names) {
        if (name.empty())
            continue;
        if (!joined.empty())
            joined += ',';
        if (equalsIgnoringAsciiCase(name, "sans-serif"))
            joined += "_sans";
        else if (equalsIgnoringAsciiCase(name, "serif"))
            joined += "_serif";
        else if (equalsIgnoringAsciiCase(name, "mono"))
            joined += "_typewriter";
        else
            joined += name;
    }
    return joined;
}

std::optional<unsigned> parseLegacyStyleColor(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    unsigned value = 0;
    for (char c : text.substr(1)) {
        const char lower = lowerAscii(c);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (lower >= 'a' && lower <= 'f')
            digit = lower - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

}  // namespace legacy
