#pragma once

#include <string>

namespace display {
class SCharacter;
}

namespace text {

class RichEdit;

// Sets a field up from the edit text character that defines it: box, flags, font (by its
// registered name), height, colour, maxChars, paragraph layout and the initial plain or HTML text.
// A malformed record leaves what was read before the fault. The record's variable name and HTML
// flag go to the cells given.
void readEditTextRecord(RichEdit& field, const display::SCharacter& character, std::string* variable = nullptr,
                        bool* html = nullptr);

} // namespace text
