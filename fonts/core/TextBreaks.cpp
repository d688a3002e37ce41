#include "fonts/core/TextBreaks.h"

namespace fonts {

namespace {

enum LineBreakClass : uint32_t {
    kCM = 19,
    kWJ = 20,
    kAL = 11,
    kBK = 27,
    kCR = 28,
    kLF = 29,
    kNL = 30,
    kSP = 31,
    kAI = 32,
    kPairClassCount = 27,
};

// Actions for (class before, class after): 0 no break, 1 break, 2 break only after spaces,
// 3 break only without spaces.
constexpr uint8_t kLineBreakPairs[kPairClassCount][kPairClassCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 2, 2, 0, 0, 0, 0, 2, 2, 1, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {0, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2, 2},
    {2, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2, 2},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {2, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 2, 2, 1, 2, 2, 1, 1, 0, 2, 0, 2, 2, 2, 2, 2, 1},
    {2, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 2, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 1, 2, 0, 0, 0, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 1, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {2, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 1, 0, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {1, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 3, 1, 1, 1, 1, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 1, 2, 2, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
    {2, 0, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2, 2},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 2, 2, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 2, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 2, 2, 2, 2, 1, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 2, 2, 1},
    {1, 0, 2, 2, 2, 0, 0, 0, 1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 0, 2, 0, 1, 1, 1, 1, 2, 1},
    {1, 0, 2, 2, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 0, 1, 1, 1, 1, 1, 1},
};

uint32_t lineClassAt(BreakClassSource classOf, void* context, int32_t index)
{
    const uint32_t c = classOf(context, index);
    return c >= kAI ? kAL : c;
}

// Word-break states: a plain next state, a boundary before the current element (kB), a boundary
// at the remembered position (kR), or remember-then-go (mark).
constexpr int8_t kB = -1;
constexpr int8_t kR = -2;
constexpr int8_t mark(int8_t state)
{
    return int8_t(64 + state);
}
constexpr int8_t kStartState = 13;
constexpr uint32_t kWordClassCount = 13;

constexpr int8_t kWordBreakStates[18][kWordClassCount] = {
    {0, 0, 2, 3, kB, kB, 6, kB, kB, kB, 0, kB, kB},
    {kB, 1, kB, kB, kB, kB, kB, kB, kB, kB, 1, kB, kB},
    {0, 2, 2, kB, kB, kB, kB, kB, kB, kB, 2, kB, kB},
    {0, 3, kB, 3, mark(14), kB, 6, kB, kB, kB, 3, mark(15), kB},
    {kB, 4, kB, kB, kB, kB, kB, kB, kB, kB, 4, kB, kB},
    {kB, 5, kB, kB, kB, kB, kB, kB, kB, kB, 5, kB, kB},
    {0, 6, kB, 3, kB, mark(16), 6, kB, kB, kB, 6, mark(17), kB},
    {kB, 7, kB, kB, kB, kB, kB, kB, kB, kB, 7, kB, kB},
    {kB, kB, kB, kB, kB, kB, kB, kB, kB, 9, kB, kB, kB},
    {kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB},
    {kB, 1, kB, kB, kB, kB, kB, kB, kB, kB, 10, kB, kB},
    {kB, 11, kB, kB, kB, kB, kB, kB, kB, kB, 11, kB, kB},
    {kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB, kB},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {kR, 14, kR, 3, kR, kR, kR, kR, kR, kR, 14, kR, kR},
    {kR, 15, kR, 3, kR, kR, kR, kR, kR, kR, 15, kR, kR},
    {kR, 16, kR, kR, kR, kR, 6, kR, kR, kR, 16, kR, kR},
    {kR, 17, kR, kR, kR, kR, 6, kR, kR, kR, 17, kR, kR},
};

} // namespace

int32_t findLineBreak(int32_t start, int32_t end, BreakClassSource classOf, void* context, int32_t* kind)
{
    *kind = kMandatoryBreak;
    if (start >= end)
        return end;
    uint32_t c = lineClassAt(classOf, context, start);
    bool spaces = false;
    if (c == kSP) {
        c = kWJ;
        spaces = true;
    } else if (c == kBK || c == kLF || c == kNL) {
        return start + 1;
    }
    for (int32_t i = start + 1; i < end; ++i) {
        const uint32_t f = lineClassAt(classOf, context, i);
        if (c == kCR)
            return f == kLF ? i + 1 : i;
        if (f == kCR) {
            c = kCR;
            continue;
        }
        if (f == kSP) {
            spaces = true;
            if (i + 1 == end)
                return i + 1;
            continue;
        }
        if (f == kBK || f == kLF || f == kNL)
            return i + 1;
        const uint8_t action = c < kPairClassCount && f < kPairClassCount ? kLineBreakPairs[c][f] : 1;
        if (action == 1 || (action == 2 && spaces) || (action == 3 && !spaces)) {
            *kind = kBreakOpportunity;
            return i;
        }
        if (f != kCM || spaces) {
            c = f;
            spaces = false;
        }
    }
    return end;
}

int32_t findWordEnd(int32_t start, int32_t end, BreakClassSource classOf, void* context)
{
    if (start >= end)
        return end;
    int8_t state = kStartState;
    int32_t remembered = start;
    for (int32_t i = start; i < end; ++i) {
        const uint32_t c = classOf(context, i);
        const int8_t cell = c < kWordClassCount ? kWordBreakStates[state][c] : kB;
        if (cell == kB)
            return i;
        if (cell == kR)
            return remembered;
        if (cell >= 64) {
            remembered = i;
            state = int8_t(cell - 64);
        } else {
            state = cell;
        }
    }
    return state >= 14 && state <= 17 ? remembered : end;
}

} // namespace fonts
