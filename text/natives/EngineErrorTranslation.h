#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace vm {
class Toplevel;
}

namespace text {

// The script error an engine error becomes: 0 for none, 1000 when memory ran out, 2161 for any
// other failure.
int32_t scriptErrorIdFor(fonts::EngineError code);

// The only path from engine errors to script code: throws Error 1000 or 2161, nothing for a code
// whose kind is 0.
void throwEngineError(fonts::EngineError code, vm::Toplevel* toplevel);

} // namespace text
