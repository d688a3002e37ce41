#pragma once

namespace display {
class SCharacter;
}

namespace text {

class RichEdit;

// Sets a field up from the edit text character that defines it: box, flags, font (by its
// registered name), height, colour, maxChars, paragraph layout and the initial plain or HTML text.
// A malformed record leaves what was read before the fault.
void readEditTextRecord(RichEdit& field, const display::SCharacter& character);

} // namespace text
