#pragma once

#include <cstddef>

namespace codecs {

// Memory of the codecs' work buffers. With the garbage-collected heap linked in these go through its
// system allocator and its out-of-memory path; a standalone build uses the C library.
void* systemAlloc(std::size_t size, bool zeroFill = true);
void systemFree(void* block);

// A computed allocation size overflowed: reports it and ends the process.
[[noreturn]] void abortObjectTooLarge();

}  // namespace codecs
