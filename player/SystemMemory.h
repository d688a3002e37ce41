#pragma once

#include <cstddef>

// The player's plain (uncollected) memory: counted strings, C-text copies, table entries and
// stream chunks all come from here and go back through systemFree.
namespace player {

enum SystemAllocFlags : unsigned {
    kZeroFill = 1,
    kCanFail = 2,
};

void* systemAlloc(std::size_t size, unsigned flags = 0);
void systemFree(void* memory);

[[noreturn]] void abortObjectTooLarge();
[[noreturn]] void abortOutOfMemory();

}  // namespace player
