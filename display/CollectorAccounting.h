#pragma once

#include "display/MemoryAccounting.h"

namespace gc {
class GC;
}

namespace display {

// Movie buffers counted as memory that the collector's objects own outside its heap.
class CollectorAccounting : public MemoryAccounting {
public:
    explicit CollectorAccounting(gc::GC* collector) : collector_(collector) {}

    void addExternalBytes(size_t bytes) override;
    void removeExternalBytes(size_t bytes) override;

private:
    gc::GC* collector_;
};

} // namespace display
