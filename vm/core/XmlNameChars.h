#pragma once

#include <cstdint>

namespace vm {

// Character classes of XML names (a colon is not a name character here).
bool isXmlLetter(uint32_t c);
bool isXmlNameChar(uint32_t c);

} // namespace vm
