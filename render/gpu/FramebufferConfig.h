#pragma once

#include "render/gpu/GLCapabilities.h"

#include <cstdint>

namespace render {

// One drawable configuration a context offers.
struct FramebufferConfig
{
    int32_t red, green, blue, alpha;
    int32_t bitsPerPixel;
    int32_t depth, stencil;
    int32_t samples, coverageSamples;
    int32_t retained;
    int32_t index;
};

// The 32 rows the iOS GL context offers for its layer.
constexpr int32_t kDrawableConfigCount = 32;
const FramebufferConfig* drawableConfigs();

// What the display asks of a configuration.
struct ConfigWish
{
    int32_t red = 8, green = 8, blue = 8, alpha = 8;
    // The player's depth-and-stencil wish.
    bool depthAndStencil = false;
    // The screen of a gpu display context wants (8, 8) depth and stencil even without the wish.
    bool gpuScreen = false;
};

// The best row for a row type (0 no multisampling, 1 and 2 the multisample levels); -1 when none fits.
int32_t chooseFramebufferConfig(const FramebufferConfig* rows, int32_t rowCount, int32_t type, const GLCapabilities& caps,
                                const ConfigWish& wish);

// Per-level multisample modes: table 0 for offscreen targets, table 1 for the screen; level 0
// stays empty (no multisampling).
struct MultisampleTables
{
    MultisampleMode levels[2][4];
};
MultisampleTables buildMultisampleTables(const GLCapabilities& caps);

// Stage quality to antialias level: below 2 → 0, 2 → 1, 3 and above → 2, never above the maximum.
int32_t antialiasLevelForQuality(int32_t quality, int32_t maxLevel);

} // namespace render
