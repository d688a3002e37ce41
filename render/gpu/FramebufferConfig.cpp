#include "render/gpu/FramebufferConfig.h"

#include <algorithm>
#include <array>

namespace render {

namespace {

constexpr std::array<FramebufferConfig, kDrawableConfigCount> makeConfigs()
{
    std::array<FramebufferConfig, kDrawableConfigCount> rows{};
    // Groups of three rows (2, 1, 0 samples): colour, depth-stencil and retained vary by group.
    struct Group
    {
        bool rgb565;
        bool depth;
        bool retained;
    };
    constexpr Group groups[] = {{false, true, false}, {false, true, true}, {true, true, false}, {true, true, true},
                                {false, false, false}, {false, false, true}, {true, false, false}, {true, false, true}};
    int32_t index = 0;
    for (const Group& group : groups)
        for (int32_t samples = 2; samples >= 0; --samples, ++index)
            rows[index] = {8 - 3 * group.rgb565, 8 - 2 * group.rgb565, 8 - 3 * group.rgb565, group.rgb565 ? 0 : 8,
                           group.rgb565 ? 16 : 32, group.depth ? 24 : 0, group.depth ? 8 : 0, samples, 0, group.retained, index};
    // Four-sample rows; the 5:6:5 ones keep 32 bits per pixel.
    constexpr Group fours[] = {{false, true, false}, {false, false, false}, {false, true, true}, {false, false, true},
                               {true, true, false},  {true, false, false},  {true, true, true},  {true, false, true}};
    for (const Group& group : fours) {
        rows[index] = {8 - 3 * group.rgb565, 8 - 2 * group.rgb565, 8 - 3 * group.rgb565, group.rgb565 ? 0 : 8, 32,
                       group.depth ? 24 : 0, group.depth ? 8 : 0, 4, 0, group.retained, index};
        ++index;
    }
    return rows;
}

constexpr std::array<FramebufferConfig, kDrawableConfigCount> kConfigs = makeConfigs();

struct Scores
{
    int32_t values[8];
};

Scores scoreRow(const FramebufferConfig& row, const ConfigWish& wish, int32_t depth, int32_t stencil)
{
    auto missing = [](int32_t want, int32_t have) { return std::max(0, want - have); };
    auto excess = [](int32_t want, int32_t have) { return std::max(0, have - want); };
    return {{missing(wish.red, row.red) + missing(wish.green, row.green) + missing(wish.blue, row.blue),
             excess(wish.red, row.red) + excess(wish.green, row.green) + excess(wish.blue, row.blue), missing(wish.alpha, row.alpha),
             excess(wish.alpha, row.alpha), missing(stencil, row.stencil), excess(stencil, row.stencil), missing(depth, row.depth),
             excess(depth, row.depth)}};
}

bool rowFitsType(const FramebufferConfig& row, int32_t type)
{
    const int32_t samples = row.samples, coverage = row.coverageSamples;
    switch (type) {
    case 0:
        return samples == 0 && coverage == 0;
    case 1:
        return (samples >= 2 && samples <= 4 && coverage <= 5) || (samples <= 1 && coverage >= 2 && coverage <= 5);
    case 2:
        return (samples >= 4 && samples <= 16 && coverage <= 16) || (samples <= 3 && coverage >= 6 && coverage <= 16);
    default:
        return true;
    }
}

// 1 when a multisample row beats the best so far by its sample counts, -1 when it loses, 0 when they tie.
int32_t compareSamples(const FramebufferConfig& row, const FramebufferConfig& best, int32_t type)
{
    if (row.samples != best.samples) {
        if (row.samples > best.samples && best.samples <= 3)
            return 1;
        if (row.samples <= 3 && row.samples < best.samples)
            return -1;
    }
    if (row.coverageSamples != best.coverageSamples)
        return row.coverageSamples > best.coverageSamples ? 1 : -1;
    if (row.samples == best.samples)
        return 0;
    if (type == 1)
        return row.samples < best.samples ? 1 : -1;
    const bool wantMore = best.coverageSamples < row.samples;
    return (row.samples > best.samples) == wantMore ? 1 : -1;
}

void place(MultisampleMode (&table)[4], const MultisampleMode& mode, int32_t level)
{
    MultisampleMode& entry = table[level];
    const int32_t c = mode.colorSamples, v = mode.coverageSamples;
    bool replace = false;
    if (entry.empty()) {
        replace = true;
    } else if (entry.colorSamples != c) {
        if (entry.colorSamples <= 1 && entry.colorSamples < c)
            replace = true;
        else if (c <= 1 && c < entry.colorSamples)
            replace = false;
        else if (entry.coverageSamples != v)
            replace = v > entry.coverageSamples;
        else if (level != 1 && v < c)
            replace = c > entry.colorSamples;
        else
            replace = c < entry.colorSamples;
    } else if (entry.coverageSamples != v) {
        replace = v > entry.coverageSamples;
    }
    if (replace) {
        entry = mode;
        entry.level = level;
    }
}

void inheritUpwards(MultisampleMode (&table)[4], const GLCapabilities& caps)
{
    for (int32_t level = 1; level < 4; ++level) {
        if (!table[level].empty() || table[level - 1].empty())
            continue;
        table[level] = table[level - 1];
        if (caps.supersampling && caps.maxMultisampleLevel >= level && table[level].supersampleFactor == 0) {
            table[level].supersampleFactor = 4;
            ++table[level].level;
        }
    }
}

} // namespace

const FramebufferConfig* drawableConfigs()
{
    return kConfigs.data();
}

int32_t chooseFramebufferConfig(const FramebufferConfig* rows, int32_t rowCount, int32_t type, const GLCapabilities& caps,
                                const ConfigWish& wish)
{
    const int32_t depth = wish.depthAndStencil ? 24 : wish.gpuScreen ? 8 : 0;
    const int32_t stencil = wish.depthAndStencil || wish.gpuScreen ? 8 : 0;
    const bool depthWanted = depth > 0 || stencil > 0;
    int32_t bestIndex = -1;
    FramebufferConfig best{};
    Scores bestScores{{9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999}};
    for (int32_t i = 0; i < rowCount; ++i) {
        const FramebufferConfig& row = rows[i];
        if (caps.exactColorBits && (row.red != wish.red || row.green != wish.green || row.blue != wish.blue))
            continue;
        if (caps.exactAlpha && row.alpha != wish.alpha)
            continue;
        const bool rowHasDepthStencil = row.depth > 0 || row.stencil > 0;
        if (depthWanted ? (row.depth == 0 || row.stencil == 0) : rowHasDepthStencil)
            continue;
        if ((row.samples > 0 && !caps.colorMultisampleScreen) || (row.coverageSamples > 0 && !caps.coverageMultisampleScreen))
            continue;
        if (!rowFitsType(row, type) || (row.retained && !caps.retainedBacking))
            continue;
        const Scores scores = scoreRow(row, wish, depth, stencil);
        bool better;
        if (bestIndex >= 0 && best.retained && !row.retained)
            continue;
        if (row.retained && (bestIndex < 0 || !best.retained)) {
            better = true;
        } else {
            const int32_t bySamples = type == 0 || bestIndex < 0 ? 0 : compareSamples(row, best, type);
            if (bestIndex < 0)
                better = true;
            else if (bySamples != 0)
                better = bySamples > 0;
            else
                better = std::lexicographical_compare(std::begin(scores.values), std::end(scores.values), std::begin(bestScores.values),
                                                      std::end(bestScores.values));
        }
        if (better) {
            bestIndex = i;
            best = row;
            bestScores = scores;
        }
    }
    return bestIndex;
}

MultisampleTables buildMultisampleTables(const GLCapabilities& caps)
{
    MultisampleTables tables{};
    const bool colorAllowed[2] = {caps.colorMultisampleOffscreen, caps.colorMultisampleScreen};
    const bool coverageAllowed[2] = {caps.coverageMultisampleOffscreen, caps.coverageMultisampleScreen};
    for (const MultisampleMode& mode : caps.multisampleModes) {
        const int32_t c = mode.colorSamples, v = mode.coverageSamples;
        const int32_t level = c <= 1 && v <= 1 ? 0 : c <= 2 && v <= 4 ? 1 : c <= 4 && v <= 8 ? 2 : 3;
        if (level == 0 || level > caps.maxMultisampleLevel)
            continue;
        for (int32_t table = 0; table < 2; ++table) {
            if ((c >= 2 && !colorAllowed[table]) || (v >= 2 && !coverageAllowed[table]))
                continue;
            place(tables.levels[table], mode, level);
            inheritUpwards(tables.levels[table], caps);
        }
    }
    return tables;
}

int32_t antialiasLevelForQuality(int32_t quality, int32_t maxLevel)
{
    const int32_t level = quality < 2 ? 0 : quality == 2 ? 1 : 2;
    return std::min(level, maxLevel);
}

} // namespace render
