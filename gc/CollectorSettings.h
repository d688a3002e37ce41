#pragma once

#include <cstdint>

namespace gc {

// Passed to GC::GC; built with these defaults, then adjusted by the player.
struct CollectorSettings
{
    enum Mode : int32_t { kDisabled = 1, kGreedy = 2, kIncremental = 3, kNonIncremental = 4 };

    uint32_t collectionFloorPages = 256;
    bool referenceCounting = true;
    bool shortSlices = false;
    int32_t mode = kIncremental;
    // Not read by the collector.
    uint32_t reserved = 0;
    bool reservedFlagA = false;
    bool reservedFlagB = false;

    // The player's collector from its configured initial settings: the floor in pages, and the
    // incremental, short-slices and reference-counting switches.
    static CollectorSettings fromInitialSettings(uint32_t floorPages, bool incremental, bool shortSlices,
                                                 bool referenceCounting)
    {
        CollectorSettings settings;
        settings.collectionFloorPages = floorPages;
        settings.mode = incremental ? kIncremental : kNonIncremental;
        settings.shortSlices = shortSlices;
        settings.referenceCounting = referenceCounting;
        return settings;
    }
};

} // namespace gc
