#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct real_pcre;

// Regular expressions over byte ranges. Patterns are built with the player's own formatter
// (%s, %d ... insert values; a literal '%' is written %%) and compiled with flag letters:
// 'i' caseless, 'm' multiline, 's' dot matches all, 'x' extended. Every function answers a
// count, 0 for no match, or -1 on error; none throws.
namespace player {

class PatternPiece;
class PatternPieceList;
class SkellanString;

struct PatternMatch {
    std::int32_t vector[30] = {};
    std::int32_t pairCount = 0;
};

// The compiled pattern (release with pcre_free), or null on a bad flag or pattern.
real_pcre* compilePattern(const char* format, const char* flagLetters, std::va_list arguments);

int patternMatch(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                 PatternMatch* match, ...);
int patternSubstring(const char* subject, const PatternMatch& match, int index, PatternPiece& out);
int patternSplit(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                 PatternPieceList& list, ...);
int patternReplaceAll(const char* subject, std::int32_t length, const char* format, const char* flagLetters,
                      const char* replacement, std::int32_t replacementLength, PatternPiece& out, ...);
int quotePattern(const char* text, std::int32_t length, SkellanString* out);

}  // namespace player
