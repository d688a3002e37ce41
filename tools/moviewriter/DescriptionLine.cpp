#include "tools/moviewriter/DescriptionLine.h"

#include "tools/moviewriter/DescriptionError.h"

#include <cmath>
#include <cstdlib>

namespace tools {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#" begins a comment unless it begins a colour.
bool isColor(const std::string& word)
{
    if (word.size() != 7 && word.size() != 9)
        return false;
    for (size_t i = 1; i < word.size(); ++i) {
        if (hexDigit(word[i]) < 0)
            return false;
    }
    return true;
}

} // namespace

DescriptionLine::DescriptionLine(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        std::string word;
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw DescriptionError("unterminated quoted text");
                const char c = text[i++];
                if (c == '"')
                    break;
                if (c == '\\' && i < text.size()) {
                    const char escaped = text[i++];
                    word += escaped == 'n' ? '\n' : escaped;
                } else {
                    word += c;
                }
            }
        } else {
            while (i < text.size() && !isBlank(text[i]))
                word += text[i++];
            if (word[0] == '#' && !isColor(word))
                break;
        }
        words_.push_back(word);
    }
}

void DescriptionLine::finish() const
{
    if (!atEnd())
        throw DescriptionError("unexpected \"" + words_[next_] + "\"");
}

std::string DescriptionLine::word(const char* what)
{
    if (atEnd())
        throw DescriptionError(std::string("missing ") + what);
    return words_[next_++];
}

bool DescriptionLine::accept(const char* keyword)
{
    if (atEnd() || words_[next_] != keyword)
        return false;
    ++next_;
    return true;
}

int64_t DescriptionLine::parseInteger(const std::string& text, const char* what, int64_t min, int64_t max)
{
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    bool digits = i < text.size();
    for (size_t j = i; j < text.size(); ++j)
        digits = digits && text[j] >= '0' && text[j] <= '9';
    if (!digits || text.size() - i > 18)
        throw DescriptionError(std::string(what) + " \"" + text + "\" is not a whole number");
    const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < min || value > max)
        throw DescriptionError(std::string(what) + " " + text + " is out of range " + std::to_string(min) + " to "
                               + std::to_string(max));
    return value;
}

int64_t DescriptionLine::integer(const char* what, int64_t min, int64_t max)
{
    return parseInteger(word(what), what, min, max);
}

double DescriptionLine::number(const char* what, double min, double max)
{
    const std::string text = word(what);
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    bool ok = i < text.size() && text[i] != '.';
    bool point = false;
    for (size_t j = i; ok && j < text.size(); ++j) {
        if (text[j] == '.' && !point)
            point = true;
        else if (text[j] < '0' || text[j] > '9')
            ok = false;
    }
    if (!ok || text.back() == '.')
        throw DescriptionError(std::string(what) + " \"" + text + "\" is not a number");
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value) || value < min || value > max)
        throw DescriptionError(std::string(what) + " " + text + " is out of range");
    return value;
}

uint32_t DescriptionLine::color(const char* what)
{
    const std::string text = word(what);
    uint32_t value = 0;
    bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#';
    for (size_t i = 1; ok && i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        ok = digit >= 0;
        value = value << 4 | uint32_t(digit);
    }
    if (!ok)
        throw DescriptionError(std::string(what) + " \"" + text + "\" is not #RRGGBB or #RRGGBBAA");
    return text.size() == 7 ? 0xFF000000u | value : value >> 8 | value << 24;
}

std::vector<uint8_t> DescriptionLine::parseHex(const std::string& digits)
{
    if (digits.size() % 2)
        throw DescriptionError("hexadecimal bytes need an even number of digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            throw DescriptionError("\"" + digits.substr(i, 2) + "\" is not a hexadecimal byte");
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

std::vector<uint8_t> DescriptionLine::hexBytes()
{
    std::string digits;
    while (!atEnd())
        digits += words_[next_++];
    return parseHex(digits);
}

std::vector<uint8_t> DescriptionLine::hexWord(const char* what)
{
    return parseHex(word(what));
}

Matrix DescriptionLine::matrix()
{
    auto fixed16 = [this](const char* what) { return int32_t(std::lround(number(what, -32767, 32767) * 65536)); };
    Matrix m;
    m.a = fixed16("matrix a");
    m.b = fixed16("matrix b");
    m.c = fixed16("matrix c");
    m.d = fixed16("matrix d");
    m.tx = twips("matrix tx");
    m.ty = twips("matrix ty");
    return m;
}

ColorTransform DescriptionLine::colorTransform()
{
    static const char* const names[] = {"red multiplier", "green multiplier", "blue multiplier", "alpha multiplier",
                                        "red offset",     "green offset",     "blue offset",     "alpha offset"};
    ColorTransform cx;
    for (int i = 0; i < 8; ++i)
        (i < 4 ? cx.multiplier[i] : cx.offset[i - 4]) = int32_t(integer(names[i], -16384, 16383));
    return cx;
}

} // namespace tools
