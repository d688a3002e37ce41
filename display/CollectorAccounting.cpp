#include "display/CollectorAccounting.h"

#include "gc/GC.h"

namespace display {

namespace {
// The collector's kind for memory held on behalf of collected objects.
constexpr int dependentMemoryKind = 0;
}

void CollectorAccounting::addExternalBytes(size_t bytes)
{
    collector_->addExternalBytes(bytes, dependentMemoryKind);
}

void CollectorAccounting::removeExternalBytes(size_t bytes)
{
    collector_->removeExternalBytes(bytes, dependentMemoryKind);
}

} // namespace display
