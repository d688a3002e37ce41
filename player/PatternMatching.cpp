#include "player/PatternMatching.h"

#include <pcre.h>

#include <cstring>
#include <memory>

#include "player/PatternPiece.h"
#include "player/PatternPieceList.h"
#include "player/SkellanString.h"
#include "player/SystemMemory.h"

namespace player {

namespace {

constexpr int kVectorSize = 30;
constexpr std::int32_t kTemporaryListCapacity = 10;

struct PatternDeleter {
    void operator()(pcre* pattern) const { pcre_free(pattern); }
};

bool optionsFor(const char* flagLetters, int* options)
{
    *options = 0;
    for (const char* c = flagLetters ? flagLetters : ""; *c; ++c) {
        switch (*c) {
        case 'i': *options |= PCRE_CASELESS; break;
        case 'm': *options |= PCRE_MULTILINE; break;
        case 's': *options |= PCRE_DOTALL; break;
        case 'x': *options |= PCRE_EXTENDED; break;
        default: return false;
        }
    }
    return true;
}

// Splits subject at every match of pattern, appending the pieces to list.
int splitWith(pcre* pattern, const char* subject, std::int32_t length, PatternPieceList& list)
{
    int vector[kVectorSize];
    std::int32_t offset = 0;
    while (true) {
        // An empty match would leave the offset where it is and repeat forever, so only
        // matches of at least one byte split.
        int result = pcre_exec(pattern, nullptr, subject, length, offset, PCRE_NOTEMPTY, vector, kVectorSize);
        if (result < -1)
            return -1;
        if (result == PCRE_ERROR_NOMATCH) {
            if (!list.append(subject + offset, length - offset))
                return -1;
            return list.count();
        }
        if (!list.append(subject + offset, vector[0] - offset))
            return -1;
        offset = vector[1];
    }
}

}  // namespace

pcre* compilePattern(const char* format, const char* flagLetters, std::va_list arguments)
{
    int options = 0;
    if (!format || !optionsFor(flagLetters, &options))
        return nullptr;
    SkellanString pattern;
    std::va_list copy;
    va_copy(copy, arguments);
    pattern.appendFormatV(format, copy);
    va_end(copy);
    if (!pattern.text())
        return nullptr;
    const char* error = nullptr;
    int errorOffset = 0;
    return pcre_compile(pattern.text(), options, &error, &errorOffset, nullptr);
}

int patternMatch(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                 PatternMatch* match, ...)
{
    if (!subject || !format || !*format || !match || length < 0)
        return -1;
    if (length == 0)
        return 0;
    std::va_list arguments;
    va_start(arguments, match);
    std::unique_ptr<pcre, PatternDeleter> pattern(compilePattern(format, flagLetters, arguments));
    va_end(arguments);
    if (!pattern)
        return -1;
    int result = pcre_exec(pattern.get(), nullptr, subject, length, 0, 0, match->vector, kVectorSize);
    if (result < -1)
        return -1;
    if (result <= 0)
        return 0;
    match->pairCount = result;
    return result;
}

int patternSubstring(const char* subject, const PatternMatch& match, int index, PatternPiece& out)
{
    if (!subject || match.pairCount <= 0)
        return -1;
    const char* text = nullptr;
    int length = pcre_get_substring(subject, const_cast<int*>(match.vector), match.pairCount, index, &text);
    if (length <= 0) {
        if (text)
            pcre_free_substring(text);
        return -1;
    }
    out.adopt(const_cast<char*>(text), length);
    return length;
}

int patternSplit(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                 PatternPieceList& list, ...)
{
    if (!subject || !format || length < 0)
        return -1;
    if (length == 0)
        return list.append(nullptr, 0) ? list.count() : -1;
    std::va_list arguments;
    va_start(arguments, list);
    std::unique_ptr<pcre, PatternDeleter> pattern(compilePattern(format, flagLetters, arguments));
    va_end(arguments);
    if (!pattern)
        return -1;
    return splitWith(pattern.get(), subject, length, list);
}

int patternReplaceAll(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                      const char* replacement, std::int32_t replacementLength, PatternPiece& out, ...)
{
    if (!subject || !format || length < 0 || replacementLength < 0 || (!replacement && replacementLength))
        return -1;
    if (length == 0) {
        out.clear();
        return 0;
    }
    std::va_list arguments;
    va_start(arguments, out);
    std::unique_ptr<pcre, PatternDeleter> pattern(compilePattern(format, flagLetters, arguments));
    va_end(arguments);
    if (!pattern)
        return -1;
    PatternPieceList pieces(kTemporaryListCapacity);
    int count = splitWith(pattern.get(), subject, length, pieces);
    if (count < 1)
        return -1;
    std::int64_t total = static_cast<std::int64_t>(replacementLength) * (count - 1);
    for (std::int32_t i = 0; i < count; ++i)
        total += pieces.at(i)->length();
    if (total > 0x7FFFFFFE)
        return -1;
    auto* joined = static_cast<char*>(pcre_malloc(static_cast<std::size_t>(total) + 1));
    if (!joined)
        return -1;
    char* cursor = joined;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0 && replacementLength) {
            std::memcpy(cursor, replacement, static_cast<std::size_t>(replacementLength));
            cursor += replacementLength;
        }
        if (pieces.at(i)->length()) {
            std::memcpy(cursor, pieces.at(i)->data(), static_cast<std::size_t>(pieces.at(i)->length()));
            cursor += pieces.at(i)->length();
        }
    }
    *cursor = '\0';
    out.adopt(joined, static_cast<std::int32_t>(total));
    return count - 1;
}

int quotePattern(const char* text, std::int32_t length, SkellanString* out)
{
    if (!text || !out)
        return -1;
    out->clear();
    for (std::int32_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (word) {
            out->appendChar(static_cast<char>(c));
        } else if (c >= 32 && c <= 126) {
            out->appendChar('\\');
            out->appendChar(static_cast<char>(c));
        } else {
            out->appendCString("\\x");
            out->appendHexByte(c);
        }
    }
    return 1;
}

}  // namespace player
