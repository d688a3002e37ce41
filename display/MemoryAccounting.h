#pragma once

#include <cstddef>

namespace display {

// Where the movie reports memory that collected objects own outside the collected heap.
class MemoryAccounting {
public:
    virtual ~MemoryAccounting() = default;
    virtual void addExternalBytes(size_t bytes) = 0;
    virtual void removeExternalBytes(size_t bytes) = 0;
};

} // namespace display
