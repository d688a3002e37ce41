#pragma once

#include <cstdint>

// The generated Unicode 5.1 data behind UnicodeProperties.
namespace fonts::unicode_tables {

struct RangeTable
{
    const uint32_t* words;
    uint32_t end1, end2, end3;
};

extern const RangeTable kGeneralCategory;
extern const RangeTable kGraphemeScript;
extern const RangeTable kLineWordBreak;
extern const RangeTable kBidiClass;
extern const RangeTable kEastAsianWidth;
extern const RangeTable kJoiningType;
extern const RangeTable kWhiteSpace;
extern const RangeTable kIgnorables;
extern const RangeTable kCase;
extern const RangeTable kCharacterClass;

extern const uint32_t kMirrorPairs[];
extern const uint32_t kMirrorPairCount;
extern const uint32_t kMirrorExplicit[];
extern const uint32_t kMirrorExplicitCount;
extern const uint32_t kCompositionTrie[];
extern const int32_t kCaseDeltas[];
extern const uint32_t kCaseSpecials[];
extern const uint16_t kCaseUnits[];

} // namespace fonts::unicode_tables
