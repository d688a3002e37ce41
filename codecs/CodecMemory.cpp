#include "codecs/CodecMemory.h"

#if RAVELMOOR_CODECS_WITH_HEAP
#include "gc/GCHeap.h"
#else
#include <cstdio>
#include <cstdlib>
#endif

namespace codecs {

#if RAVELMOOR_CODECS_WITH_HEAP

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

#else

void* systemAlloc(std::size_t size, bool zeroFill) {
  if (size == 0)
    size = 1;
  return zeroFill ? std::calloc(1, size) : std::malloc(size);
}

void systemFree(void* block) {
  std::free(block);
}

void abortObjectTooLarge() {
  std::fputs("Implementation limit exceeded: attempting to allocate too-large object\n", stderr);
  std::abort();
}

#endif

}  // namespace codecs
