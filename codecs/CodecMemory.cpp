#include "codecs/CodecMemory.h"

#include "gc/GCHeap.h"

namespace codecs {

void* systemAlloc(std::size_t size, bool zeroFill) {
  // A zero-byte request may come back empty from the platform, which the heap takes as exhaustion.
  if (size == 0)
    size = 1;
  return gc::GCHeap::systemAlloc(size, zeroFill ? uint32_t(gc::GCHeap::kSystemZero) : 0u);
}

void systemFree(void* block) {
  gc::GCHeap::systemFree(block);
}

void abortObjectTooLarge() {
  gc::GCHeap::abortObjectTooLarge();
}

}  // namespace codecs
