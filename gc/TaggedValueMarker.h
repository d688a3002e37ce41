#pragma once

#include <cstdint>

namespace gc {

class GC;

// Decides which tagged values hold collected pointers; the VM installs its own when its value
// format needs more than the default tag rule.
class TaggedValueMarker
{
public:
    virtual ~TaggedValueMarker() = default;
    virtual void markTaggedValue(GC* collector, uintptr_t value) = 0;
};

} // namespace gc
