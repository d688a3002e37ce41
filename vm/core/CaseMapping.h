#pragma once

#include <cstdint>

namespace vm {

// Simple (one-to-one, context-free) case mappings of a UTF-16 code unit;
// surrogates map to themselves.
uint32_t toUpperCaseUnit(uint32_t unit);
uint32_t toLowerCaseUnit(uint32_t unit);

} // namespace vm
