#pragma once

#include "tools/moviewriter/TagBody.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The words of one description line and strict readers for them. Words are separated by blanks;
// "double quoted" words may hold blanks and the escapes \" \\ \n; "#" outside quotes starts a comment.
// Every reader throws DescriptionError naming what it expected.
class DescriptionLine {
public:
    explicit DescriptionLine(const std::string& text);

    bool empty() const { return words_.empty(); }
    bool atEnd() const { return next_ >= words_.size(); }
    // Fails when words are left over.
    void finish() const;

    std::string word(const char* what);
    // The next word when it equals `keyword` (which is then taken).
    bool accept(const char* keyword);
    const std::string* peek() const { return atEnd() ? nullptr : &words_[next_]; }

    int64_t integer(const char* what, int64_t min, int64_t max);
    // A decimal number with an optional fraction, in [min, max].
    double number(const char* what, double min, double max);
    // "#RRGGBB" or "#RRGGBBAA" as 0xAARRGGBB (alpha 255 when absent).
    uint32_t color(const char* what);
    // The rest of the line as hexadecimal bytes; blanks between digit pairs are allowed.
    std::vector<uint8_t> hexBytes();
    // One word of hexadecimal bytes.
    std::vector<uint8_t> hexWord(const char* what);

    // "A B C D TX TY": the factors as decimals, the translation in twips.
    Matrix matrix();
    // Four multipliers (256 is 1.0) then four offsets, red, green, blue, alpha.
    ColorTransform colorTransform();
    // A coordinate in twips.
    int32_t twips(const char* what) { return int32_t(integer(what, -maxTwips, maxTwips)); }

    // Coordinates stay within 31-bit RECT and MATRIX fields.
    static constexpr int32_t maxTwips = (1 << 30) - 1;
    static std::vector<uint8_t> parseHex(const std::string& digits);
    static int64_t parseInteger(const std::string& text, const char* what, int64_t min, int64_t max);

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
};

} // namespace tools
