#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diagnostics/LoadTarget.h"
#include "diagnostics/RectCornerPoints.h"
#include "diagnostics/ScriptFaultPoint.h"
#include "diagnostics/TraceOutput.h"
#include "display/Geometry.h"

namespace {

struct RecordingSinks : diag::TraceSinks {
    bool logEnabled = false;
    std::vector<std::string> calls;
    bool logOutputEnabled() const override { return logEnabled; }
    void writeLog(std::string_view text) override { calls.push_back("log " + std::string(text)); }
    void sendTelemetryValue(std::string_view metric, std::string_view text) override
    {
        calls.push_back("telemetry " + std::string(metric) + " " + std::string(text));
    }
    void sendDebuggerTrace(std::string_view line) override { calls.push_back("debugger " + std::string(line)); }
};

TEST(TraceOutputTest, LinesGoToTheLogOnlyWhenEnabledAndAlwaysToTelemetry)
{
    RecordingSinks sinks;
    diag::traceLine(sinks, "hi");
    EXPECT_EQ(sinks.calls, (std::vector<std::string>{"telemetry .trace hi", "debugger hi"}));
    sinks.calls.clear();
    sinks.logEnabled = true;
    diag::traceLine(sinks, "hi");
    EXPECT_EQ(sinks.calls.front(), "log hi\n");
}

struct FaultHost : diag::ScriptFaultHost {
    bool connected = false, pending = false, vm = false, threaded = true, global = false, ownThread = false,
         evaluating = false, isHalted = false;
    std::string outcome = "nothing";
    bool debuggerConnected() const override { return connected; }
    bool haltPending() const override { return pending; }
    bool runsScriptVm() const override { return vm; }
    bool doActionsThreaded() const override { return threaded; }
    bool legacyGlobalBuilt() const override { return global; }
    bool onDoActionsThread() const override { return ownThread; }
    bool evaluatingRequest() const override { return evaluating; }
    bool halted() const override { return isHalted; }
    void discardPendingActions() override { outcome = "discard"; }
    void halt(legacy::ScriptAtom) override { outcome = "halt"; }
};

TEST(ScriptFaultPointTest, HaltsOnlyWhereADebuggerCanSafelyResume)
{
    struct Case {
        const char* name;
        void (*set)(FaultHost&);
        const char* outcome;
    } cases[] = {
        {"no debugger", [](FaultHost&) {}, "discard"},
        {"connected", [](FaultHost& h) { h.connected = true; }, "halt"},
        {"halt pending alone", [](FaultHost& h) { h.pending = true; }, "halt"},
        {"already halted", [](FaultHost& h) { h.connected = h.isHalted = true; }, "nothing"},
        {"vm stops itself", [](FaultHost& h) { h.connected = h.pending = h.vm = true; }, "discard"},
        {"not threaded", [](FaultHost& h) { h.connected = true, h.threaded = false; }, "discard"},
        {"legacy global built", [](FaultHost& h) { h.connected = h.global = true; }, "discard"},
        {"on the actions thread", [](FaultHost& h) { h.connected = h.ownThread = true; }, "discard"},
        {"evaluating", [](FaultHost& h) { h.connected = h.evaluating = true; }, "discard"},
    };
    for (const Case& c : cases) {
        FaultHost host;
        c.set(host);
        diag::handleScriptFault(host, legacy::ScriptAtom::undefined());
        EXPECT_EQ(host.outcome, c.outcome) << c.name;
    }
}

// Clips are depths; a clip at a negative "depth" does not exist.
struct ClipTree : diag::LoadTargetResolver {
    std::map<std::string, int> depths{{"/", 0}, {"/a", 1}};
    std::map<const void*, std::string> paths;
    std::vector<std::string> storage;
    bool locked = false;

    const void* clip(const std::string& path)
    {
        storage.reserve(16);
        storage.push_back(path);
        paths[&storage.back()] = path;
        return &storage.back();
    }
    bool rootLocked(const void*) const override { return locked; }
    const void* resolve(const std::string& target, const void*) override
    {
        return depths.count(target) ? clip(target) : nullptr;
    }
    int levelNumberOfPath(const std::string& path) const override { return path.rfind("_level", 0) == 0 ? 0 : -1; }
    std::string slashPath(const void* clip) const override { return paths.at(clip); }
    int depth(const void* clip) const override { return depths.at(paths.at(clip)); }
};

TEST(LoadTargetTest, NormalisesLevelsClipsAndTheRoot)
{
    struct Case {
        const char* target;
        bool locked;
        std::optional<std::string> result;
        std::uint32_t flags;
    } cases[] = {
        {"/", false, "_level0", 0},
        {"_level3", false, "_level3", 0},
        {"/a", false, "/a", 0x40},
        {"/missing", false, std::nullopt, 0x40},
        {"/", true, "_level0", 0},
    };
    for (const Case& c : cases) {
        ClipTree tree;
        tree.locked = c.locked;
        const void* movie = tree.clip("/");
        std::uint32_t flags = 0x41;
        EXPECT_EQ(diag::normalizeLoadTarget(tree, c.target, movie, &flags), c.result) << c.target;
        EXPECT_EQ(flags, c.flags | 1) << c.target;
    }
    ClipTree tree;
    EXPECT_EQ(diag::normalizeLoadTarget(tree, "/a", nullptr, nullptr), "/a") << "no flags: unchanged";
}

TEST(RectCornerPointsTest, CornersInEdgeOrderRoundedToFloat)
{
    display::SRECT rect;
    rect.xmin = -16777217;
    rect.xmax = 16777217;
    rect.ymin = 3;
    rect.ymax = 7;
    diag::CornerPoint points[4];
    for (auto& point : points)
        point.w = 9.0f;
    diag::rectCornerPoints(rect, points);
    const float expected[4][2] = {{-16777216.0f, 7}, {16777216.0f, 7}, {16777216.0f, 3}, {-16777216.0f, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].x, expected[i][0]) << i;
        EXPECT_EQ(points[i].y, expected[i][1]) << i;
        EXPECT_EQ(points[i].z, 0.0f) << i;
        EXPECT_EQ(points[i].w, 9.0f) << "the fourth float is the caller's";
    }
}

}  // namespace
