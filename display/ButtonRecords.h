#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"

#include <cstdint>
#include <vector>

namespace display {

class SCharacter;

// One record of a button character: which states show the character, where and how.
struct ButtonRecord {
    enum StateBit : uint8_t { Up = 0x01, Over = 0x02, Down = 0x04, HitTest = 0x08, HasFilters = 0x10, HasBlend = 0x20 };

    uint8_t flags = 0;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    MATRIX matrix;
    ColorTransform colorTransform;
    // The filter list's bytes at filterData + filterPosition; length 0 for none.
    const uint8_t* filterData = nullptr;
    int32_t filterPosition = 0;
    int32_t filterLength = 0;
    uint8_t blendMode = 1;
};

// The records of a button character in file order. The second tag form starts with the offset of
// its condition actions; the first takes its colour transforms from the separate colour data.
// False on a reader error, with the records read before it.
bool readButtonRecords(const SCharacter& button, std::vector<ButtonRecord>& out);

// Where a button's actions start in the movie buffer: the condition-action records of the second
// form, the single action block of the first. -1 when there are none.
int32_t buttonActionsPosition(const SCharacter& button);

} // namespace display
