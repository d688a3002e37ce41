#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class Amf3Reader;
class Amf3Writer;

// The player's own AMF3 types: offered every value before the writer's rules
// and every marker before the reader's; what a hook handles, the core rules
// leave alone.
class Amf3TypeHook {
public:
    virtual ~Amf3TypeHook() = default;
    // True when the hook wrote the value.
    virtual bool writeValue(Amf3Writer& writer, Atom value) = 0;
    // True when the hook read the value of that marker into value.
    virtual bool readValue(Amf3Reader& reader, uint8_t marker, Atom& value) = 0;
};

} // namespace vm
