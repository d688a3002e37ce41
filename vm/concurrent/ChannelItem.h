#pragma once

#include "vm/core/Atom.h"

namespace vm {

class Toplevel;

// A value in transit between isolates, outside every collected heap: a copy
// of a plain value, the AMF3 encoding of any other value, or a counted
// reference to a shared native object. Only the top-level value is looked
// at; shared objects nested inside an object travel in its encoding.
class ChannelItem {
public:
    virtual ~ChannelItem() = default;
    // The value in the isolate that owns the toplevel.
    virtual Atom toValue(Toplevel* toplevel) = 0;

    // The conversion every isolate offers; null for undefined. Encoding
    // errors are raised in the sending toplevel.
    static ChannelItem* fromValue(Toplevel* toplevel, Atom value);
    // An item's value, undefined for no item.
    static Atom valueOf(ChannelItem* item, Toplevel* toplevel);
};

} // namespace vm
