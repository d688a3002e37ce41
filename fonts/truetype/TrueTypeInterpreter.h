#pragma once

#include <cstdint>

namespace fonts {

// Error codes of the hinting interpreter (0 = success).
enum HintError : uint32_t {
    kHintInvalidInstruction = 0x1101,
    kHintDivideByZero = 0x1103,
    kHintMissingEndf = 0x1104,
    kHintMissingEif = 0x1105,
    kHintCallsTooDeep = 0x1106,
    kHintJumpBudgetExhausted = 0x1107,
    kHintFdefInGlyphProgram = 0x1108,
    kHintIdefInGlyphProgram = 0x1109,
    kHintJumpBeforeStart = 0x110B,
    kHintNotADefinition = 0x110C,
    kHintAdvanceOutsideGlyph = 0x110D,
    kHintStackUnderflow = 0x1110,
    kHintStackOverflow = 0x1111,
    kHintPointOutOfRange = 0x1112,
    kHintIndexOutOfRange = 0x1113,
    kHintFunctionOutOfRange = 0x1114,
    kHintFunctionUndefined = 0x1115,
    kHintZoneOutOfRange = 0x1116,
    kHintIdefOpcodeTooLarge = 0x1117,
    kHintTooManyIdefs = 0x1118,
    kHintStorageOutOfRange = 0x1119,
    kHintContourOutOfRange = 0x111A,
    kHintCvtOutOfRange = 0x111B,
    kHintZoneNotAllowed = 0x111C,
    kHintInstructionBudgetExhausted = 0x111D,
};

// Returns the pointer past the inline data of the opcode just before `afterOpcode`, at most `end`.
const uint8_t* skipInstruction(const uint8_t* afterOpcode, uint8_t opcode, const uint8_t* end);

} // namespace fonts
