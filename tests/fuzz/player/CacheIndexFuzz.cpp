// The library cache's use records as the index reads them: at most their first 130 bytes, every
// field bounded by what was read.
#include "player/core/AssetCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the record shows.
    std::vector<uint8_t> bytes(data, data + std::min(size, player::AssetCache::kIndexReadBytes));
    for (bool includeFlagged : {false, true}) {
        player::AssetCache::IndexEntry entry;
        if (player::AssetCache::parseIndexEntry(bytes.data(), bytes.size(), includeFlagged, entry) && entry.digest.size() > 40)
            __builtin_trap();
    }
    return 0;
}
