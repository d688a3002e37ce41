#pragma once

#include <cstdint>

namespace fonts {

extern const uint8_t kBuiltinFallbackFont[];
extern const uint32_t kBuiltinFallbackFontLength;

} // namespace fonts
