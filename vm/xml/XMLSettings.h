#pragma once

#include <cstdint>

namespace vm {

// The XML class settings read at every parse, copy and write, with their defaults.
struct XMLSettings {
    bool ignoreComments = true;
    bool ignoreProcessingInstructions = true;
    bool ignoreWhitespace = true;
    bool prettyPrinting = true;
    int32_t prettyIndent = 2;
};

} // namespace vm
