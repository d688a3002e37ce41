#include "diagnostics/telemetry/TelemetryMetricFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace diag {
namespace {

struct Step {
    const char* pattern;
    bool enabled;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<const char*, bool>> expected;
};

TEST(TelemetryMetricFilterTest, NamesTakeTheFlagOfTheDeepestMatchingComponent)
{
    const Case cases[] = {
        {"a component prefix, not a text prefix",
         {{".rend", false}},
         {{".rend.paintbits", false}, {".rend.screen", false}, {".rend", false}, {".render", true}, {".tlm.doplay", true}}},
        {"an exception inside a disabled subtree",
         {{".rend", false}, {".rend.screen", true}},
         {{".rend.screen", true}, {".rend.screen.x", true}, {".rend.paintbits", false}}},
        {"everything off, one on",
         {{"*", false}, {".tlm.txtime", true}},
         {{".tlm.txtime", true}, {".tlm.doplay", false}, {".rend", false}, {".enter", false}}},
        {"trailing .* and . mean the name itself",
         {{".swf.*", false}, {".net.", false}},
         {{".swf.parse", false}, {".swf", false}, {".net.x", false}, {".swfx", true}}},
        {"enabling the already enabled parent removes the exception",
         {{".tlm.doplay", false}, {".tlm", true}},
         {{".tlm.doplay", true}, {".tlm.txtime", true}}},
        {"a later setting of the whole tree wins",
         {{".a.b", false}, {".c", false}, {"*", true}},
         {{".a.b", true}, {".c", true}}},
        {"matching is case-sensitive",
         {{".Rend", false}},
         {{".rend.x", true}, {".Rend.x", false}}},
    };
    for (const Case& c : cases) {
        TelemetryMetricFilter filter;
        for (const Step& step : c.steps)
            filter.set(step.pattern, step.enabled);
        for (const auto& [name, enabled] : c.expected) {
            EXPECT_EQ(filter.query(name), enabled) << c.what << ": " << name;
            EXPECT_EQ(filter.queryCached(name), enabled) << c.what << ": " << name << " (cached)";
        }
    }
}

TEST(TelemetryMetricFilterTest, ChangesInvalidateTheCacheAndNoOpsCountNothing)
{
    TelemetryMetricFilter filter;
    static const char* const kName = ".tlm.doplay";
    EXPECT_EQ(filter.changeCount(), 0);
    EXPECT_TRUE(filter.queryCached(kName));
    EXPECT_FALSE(filter.set("*", true)) << "already so";
    EXPECT_EQ(filter.changeCount(), 0);
    EXPECT_TRUE(filter.set(".tlm.doplay", false));
    EXPECT_FALSE(filter.queryCached(kName));
    EXPECT_TRUE(filter.set(".tlm", true));
    EXPECT_TRUE(filter.queryCached(kName)) << "the old answer was cached under an older change";
    EXPECT_EQ(filter.changeCount(), 2);
    const uint64_t small = filter.memorySize();
    filter.set(".a.b.c.d", false);
    EXPECT_GT(filter.memorySize(), small);
}

} // namespace
} // namespace diag
