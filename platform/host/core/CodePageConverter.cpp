#include "platform/host/core/CodePageConverter.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::host {

namespace {

constexpr int32_t kMacRoman = 10000;

// iconv_open's failure value.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

const char* utf16Name()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Code pages whose converter name is not simply "CP" or "IBM" and the number.
const char* namedConverter(int32_t codePage)
{
    struct Name {
        int32_t codePage;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {20127, "ASCII"},       {28603, "ISO-8859-13"},    {28605, "ISO-8859-15"},  {38598, "ISO-8859-8"},
        {20866, "KOI8-R"},      {21866, "KOI8-U"},         {65000, "UTF-7"},        {65001, "UTF-8"},
        {51932, "EUC-JP"},      {51936, "EUC-CN"},         {51949, "EUC-KR"},       {54936, "GB18030"},
        {50220, "ISO-2022-JP"}, {50225, "ISO-2022-KR"},    {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"},
        {10029, "MAC-CENTRALEUROPE"},                      {10079, "MAC-IS"},       {12000, "UTF-32LE"},
        {12001, "UTF-32BE"},
    };
    for (const Name& entry : kNames)
        if (entry.codePage == codePage)
            return entry.name;
    return nullptr;
}

iconv_t openConverter(int32_t codePage, bool toCodePage)
{
    std::vector<std::string> names;
    if (const char* name = namedConverter(codePage))
        names.emplace_back(name);
    if (codePage >= 28591 && codePage <= 28599)
        names.push_back("ISO-8859-" + std::to_string(codePage - 28590));
    names.push_back("CP" + std::to_string(codePage));
    // IBM code pages have at least three digits (IBM037); the 20000 range holds IBM's EBCDIC ones.
    const std::string ibm = std::to_string(codePage >= 20000 && codePage < 30000 ? codePage - 20000 : codePage);
    names.push_back("IBM" + std::string(ibm.size() < 3 ? 3 - ibm.size() : 0, '0') + ibm);
    names.emplace_back(namedConverter(kMacRoman));
    for (const std::string& name : names) {
        iconv_t converter = toCodePage ? iconv_open(name.c_str(), utf16Name()) : iconv_open(utf16Name(), name.c_str());
        if (converter != kNoConverter)
            return converter;
    }
    return kNoConverter;
}

// Runs the converter over the whole input. An input sequence it cannot take is replaced by
// `replacement` and skipped by `skipBytes` bytes (a whole surrogate pair when it starts one).
void convertAll(iconv_t converter, const char* input, size_t inputLength, std::string& out, const std::string& replacement,
                size_t unitBytes)
{
    char* in = const_cast<char*>(input);
    size_t inLeft = inputLength;
    std::vector<char> buffer(inputLength * 4 + 16);
    while (true) {
        char* outStart = buffer.data();
        char* outPosition = outStart;
        size_t outLeft = buffer.size();
        const size_t result = inLeft ? iconv(converter, &in, &inLeft, &outPosition, &outLeft)
                                     : iconv(converter, nullptr, nullptr, &outPosition, &outLeft);
        const int error = errno;
        out.append(outStart, size_t(outPosition - outStart));
        if (result != size_t(-1)) {
            if (inLeft == 0 && in == nullptr)
                return;
            if (inLeft == 0) {
                in = nullptr;
                continue;
            }
        }
        if (result == size_t(-1) && error == E2BIG)
            continue;
        if (result == size_t(-1) && (error == EILSEQ || error == EINVAL)) {
            out += replacement;
            size_t skip = unitBytes;
            if (unitBytes == 2 && inLeft >= 4) {
                char16_t unit;
                std::memcpy(&unit, in, 2);
                if (unit >= 0xD800 && unit <= 0xDBFF)
                    skip = 4;
            }
            skip = skip < inLeft ? skip : inLeft;
            in += skip;
            inLeft -= skip;
            if (inLeft == 0)
                in = nullptr;
            continue;
        }
        if (result == size_t(-1))
            return;
    }
}

} // namespace

std::optional<std::u16string> decodeCodePage(const uint8_t* bytes, size_t length, int32_t codePage)
{
    iconv_t converter = openConverter(codePage, false);
    if (converter == kNoConverter)
        return std::nullopt;
    const char16_t question = u'?';
    std::string units;
    convertAll(converter, reinterpret_cast<const char*>(bytes), length, units,
               std::string(reinterpret_cast<const char*>(&question), 2), 1);
    iconv_close(converter);
    std::u16string text(units.size() / 2, u'\0');
    std::memcpy(text.data(), units.data(), text.size() * 2);
    return text;
}

std::optional<std::string> encodeCodePage(const char16_t* units, size_t count, int32_t codePage)
{
    iconv_t converter = openConverter(codePage, true);
    if (converter == kNoConverter)
        return std::nullopt;
    // The code page's own question mark: not every code page puts it at 0x3F.
    std::string question;
    const char16_t mark = u'?';
    convertAll(converter, reinterpret_cast<const char*>(&mark), 2, question, "?", 2);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string bytes;
    convertAll(converter, reinterpret_cast<const char*>(units), count * 2, bytes, question, 2);
    iconv_close(converter);
    return bytes;
}

} // namespace platform::host
