#pragma once

#include <cstddef>

namespace platform::darwin {

// The memory tag of Darwin mappings; Linux has none, so the tag is accepted and dropped.
constexpr int kNoMemoryTag = -1;

// mmap of an inaccessible private anonymous range. With a hint the range must land exactly
// there: a taken range, or one the kernel placed elsewhere, gives null and leaves no mapping.
void* reserveRange(void* hint, std::size_t bytes, int memoryTag);
// mmap with fixed placement, readable and writable; true when the range is at that address.
bool commitRange(void* address, std::size_t bytes, int memoryTag);
// vm_deallocate + vm_map with fixed placement, no current access, not inherited by children:
// fresh inaccessible pages that read as zero once committed again.
bool decommitRange(void* address, std::size_t bytes, int memoryTag);
// munmap / vm_deallocate.
bool releaseRange(void* address, std::size_t bytes);

// A private readable and writable zero-filled mapping of bytes, aligned to 2 MB and advised for
// transparent huge pages: on a virtualised host a first-touch fault per 4 KB page can cost more
// than the work done on a large image buffer. Null when the kernel refuses; release with
// releaseRange(address, largeBlockBytes(bytes)).
void* mapLargeBlock(std::size_t bytes);
// The length of the mapping that mapLargeBlock makes for bytes.
std::size_t largeBlockBytes(std::size_t bytes);
// The alignment of every mapLargeBlock address.
constexpr std::size_t kLargeBlockAlignment = std::size_t(2) << 20;
// vm_remap of page-aligned memory onto the start of another mapping: the pages change address
// without a copy, the source range is unmapped and what the target held there is replaced. False
// leaves both ranges as they were.
bool moveRange(void* from, std::size_t bytes, void* to);

// Test hook: the next count decommits fail and leave their ranges as they were.
void failNextDecommits(int count);

} // namespace platform::darwin
