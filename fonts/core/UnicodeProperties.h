#pragma once

#include <cstdint>

namespace fonts {

// Character properties of Unicode 5.1. Every function is pure and takes a code point; unassigned
// code points get the values of the range they fall in.

// Payload word of the range holding the code in a sorted range table searched in three windows.
uint32_t lookupRange(const uint32_t* table, uint32_t end1, uint32_t end2, uint32_t end3, uint32_t code);
// Binary search of words sorted by (word & mask).
uint32_t findPackedKey(const uint32_t* words, uint32_t count, uint32_t mask, uint32_t key, uint32_t fallback);

enum GeneralCategory : uint32_t {
    kCc = 9, kCf = 10, kCn = 11, kCo = 12, kCs = 13,
    kLl = 17, kLm = 18, kLo = 19, kLt = 20, kLu = 21,
    kMc = 25, kMe = 26, kMn = 27,
    kNd = 33, kNl = 34, kNo = 35,
    kPc = 41, kPd = 42, kPe = 43, kPf = 44, kPi = 45, kPo = 46, kPs = 47,
    kSc = 49, kSk = 50, kSm = 51, kSo = 52,
    kZl = 57, kZp = 58, kZs = 59,
};

constexpr uint32_t kCommonScript = 126;

uint32_t generalCategory(uint32_t code);
bool isNonspacingMark(uint32_t code);
uint32_t graphemeClass(uint32_t code);
uint32_t scriptCode(uint32_t code);
uint32_t lineBreakClass(uint32_t code);
uint32_t wordBreakClass(uint32_t code);
uint32_t bidiClass(uint32_t code);
uint32_t eastAsianWidth(uint32_t code);
uint32_t joiningType(uint32_t code);
bool isWhiteSpace(uint32_t code);
bool isIgnorableFormat(uint32_t code);
bool isVariationSelector(uint32_t code);
// The block group the fallback font lists are keyed by.
uint32_t characterClass(uint32_t code);
uint32_t bidiMirror(uint32_t code);
// The precomposed character of a canonical decomposition, or -1.
int32_t composeSequence(const uint32_t* codes, uint32_t count);
int32_t composeHangul(const uint32_t* codes, uint32_t count);

// Case mapping mask bits: 1 Turkic and Azeri rules, 2 the capital sharp s, 4 the title-case
// alternatives of Greek letters with iota subscript.
constexpr uint32_t kCaseMaskDefault = 4;
constexpr uint32_t kCaseMaskTurkic = 5;
// Writes 1 to 3 code points to out and returns their count.
uint32_t toUpperFull(uint32_t code, uint32_t mask, uint32_t* out);
uint32_t toLowerFull(uint32_t code, uint32_t mask, uint32_t* out);

} // namespace fonts
