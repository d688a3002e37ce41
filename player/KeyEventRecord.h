#pragma once

#include <cstdint>

namespace player {

// One key event as the view's keyboard entry and the text-input delegates make it.
struct KeyEventRecord {
    KeyEventRecord(std::int32_t keyOrChar, bool isSpecialKey, bool flag1, bool flag2, bool flag3, bool flag4,
                   bool isNumpad, std::uint64_t extraFlags);

    std::int32_t keyOrChar;
    std::int32_t cachedKeyCode = -1;
    std::uint8_t isSpecialKey;
    std::uint8_t flags[4];
    std::uint8_t isNumpad;
    std::uint8_t extraFlags[3];
    void* reserved = nullptr;
};

// The key code scripts see; computed once and cached, except -1 (no code), which is never kept.
std::int32_t keyCodeOf(KeyEventRecord& record);

}  // namespace player
