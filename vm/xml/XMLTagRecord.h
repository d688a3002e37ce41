#pragma once

#include "vm/core/RCList.h"

#include <cstdint>

namespace vm {

class String;

// One record read by XMLTokenizer::getNext. Its strings are kept by the
// stack or by the traced memory that holds the record.
struct XMLTagRecord {
    explicit XMLTagRecord(gc::GC* collector) : attributes(collector, 4) {}

    String* text = nullptr;
    int32_t type = 0;
    uint8_t empty = 0;
    // name, value, name, value ... in document order (element tags only).
    RCList<String> attributes;
};

} // namespace vm
