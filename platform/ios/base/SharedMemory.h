#pragma once

#include <cstdint>

namespace platform {

// The System V shared-memory calls that the local connections are written against, emulated
// inside the process: one application can't share memory with another, so a segment is found by
// its key among the blocks of this process only.
struct SharedMemoryStatistics
{
    uint32_t attachedCount = 0;
};

enum SharedMemoryCommand : int32_t { kShmRemove = 0, kShmSet = 1, kShmStatistics = 2 };

// The block's id, made with the next id when the key is new; -1 for a negative size.
int32_t shmFindOrCreate(int32_t key, int32_t size);
bool shmGetSegment(int32_t& id, int32_t key, int32_t size, bool& wasAttached);
// 0, or -1 for an unknown id or a command the emulation lacks.
int32_t shmControl(int32_t id, int32_t command, SharedMemoryStatistics* record);
// The block's memory, counted as one more attachment; null for an unknown id.
uint8_t* shmAttach(int32_t id);
int32_t shmDetach(const void* memory);
// Removes the segment once nothing is attached and clears the holder; true when it went.
bool shmRemoveIfUnused(int32_t& id);

} // namespace platform
