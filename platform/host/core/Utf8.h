#pragma once

#include <cstdint>
#include <string>

namespace platform::host {

// Appends the UTF-8 form of a code point (at most 0x10FFFF). The one encoder the layers above
// share for text they build from code points.
void appendUtf8(std::string& out, uint32_t codePoint);

} // namespace platform::host
