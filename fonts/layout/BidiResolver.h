#pragma once

#include <cstdint>

namespace fonts {

struct ElementArray;

// Resolved embedding levels of one paragraph by the bidirectional algorithm (explicit, weak,
// neutral and implicit rules); trailing white space and reordering are left to the line walk.
class BidiResolver
{
public:
    // Bidi class numbering of the engine's property tables.
    enum BidiClass : uint8_t {
        kAL, kAN, kB, kBN, kCS, kEN, kES, kET, kL, kLRE, kLRO, kNSM, kON, kPDF, kR, kRLE, kRLO, kS, kWS,
    };

    // paragraphLevel -1 takes the level of the first strong character (0 without one).
    static void resolveParagraph(ElementArray* array, uint32_t first, uint32_t end, int32_t paragraphLevel);
    // 1 for a first strong AL or R, 0 for L, -1 when there is none; embedded runs are searched.
    static int32_t firstStrongLevel(const ElementArray* array, uint32_t first, uint32_t end);
};

} // namespace fonts
