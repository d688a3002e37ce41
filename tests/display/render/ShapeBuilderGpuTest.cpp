#include "display/render/GpuPath.h"
#include "display/render/ShapeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display {
namespace {

struct RecordedSubPath : GpuSubPath {
    int segments = 0;
    std::vector<GpuFill> fills;
    std::vector<GpuLineStyle> lineStyles;
    void setFill(int index, const GpuFill& fill) override
    {
        fills.resize(size_t(index));
        fills[size_t(index - 1)] = fill;
    }
    void setLineStyle(int index, const GpuLineStyle& style) override
    {
        lineStyles.resize(size_t(index));
        lineStyles[size_t(index - 1)] = style;
    }
    bool isEmpty() const override { return segments == 0; }
};

struct RecordingPathBuilder : GpuPathBuilder {
    std::unique_ptr<RecordedSubPath> current;
    std::vector<std::string> calls;
    void beginSubPath(int, int) override { current = std::make_unique<RecordedSubPath>(); }
    std::unique_ptr<GpuSubPath> endSubPath() override { return std::move(current); }
    void selectFill(int index, bool evenOdd) override { calls.push_back("fill " + std::to_string(index) + (evenOdd ? " eo" : "")); }
    void selectLineStyle(int index) override { calls.push_back("line " + std::to_string(index)); }
    void moveTo(int32_t, int32_t) override {}
    void lineTo(int32_t, int32_t) override { ++current->segments; }
    void curveTo(int32_t, int32_t, int32_t, int32_t) override { ++current->segments; }
};

const RecordedSubPath& subPath(const GpuPathList& list, size_t i)
{
    return static_cast<const RecordedSubPath&>(*list.subPaths[i]);
}

TEST(ShapeBuilderGpu, LineOnlyContoursAreSplitIntoSubPaths)
{
    ShapeBuilder b;
    b.lineStyle(nullptr, 1, 0x112233, false, ShapeBuilder::CapsSquare | ShapeBuilder::JointBevel, 0, 50);
    for (int i = 0; i < 600; ++i) {
        b.moveTo(nullptr, i * 20, 0);
        b.lineTo(nullptr, i * 20, 100);
    }
    RecordingPathBuilder builder;
    const auto list = b.buildGpuPath(builder);
    ASSERT_EQ(list->subPaths.size(), 2u);
    EXPECT_EQ(subPath(*list, 0).segments + subPath(*list, 1).segments, 600);
    const GpuLineStyle& style = subPath(*list, 1).lineStyles.at(0);
    EXPECT_EQ(style.width, 20);
    EXPECT_EQ(style.startCap, GpuLineStyle::CapSquare);
    EXPECT_EQ(style.endCap, GpuLineStyle::CapSquare);
    EXPECT_EQ(style.joint, GpuLineStyle::JointBevel);
    EXPECT_EQ(style.fill.argb, 0x7f112233u);
}

TEST(ShapeBuilderGpu, FillsAndEmptySubPaths)
{
    int32_t ratios[2] = {0, 255};
    double alphas[2] = {100, 100};
    uint32_t colours[2] = {0xff0000, 0x0000ff};
    ShapeBuilder b;
    b.beginGradientFill(nullptr, false, 2, ratios, alphas, colours, MATRIX(), ShapeBuilder::Repeat, false);
    b.moveTo(nullptr, 0, 0);
    b.lineTo(nullptr, 100, 0);
    b.cubicCurveTo(nullptr, 150, 50, 150, 150, 100, 200);
    b.endFill(nullptr);
    RecordingPathBuilder builder;
    const auto list = b.buildGpuPath(builder);
    ASSERT_EQ(list->subPaths.size(), 1u);
    const RecordedSubPath& only = subPath(*list, 0);
    ASSERT_EQ(only.fills.size(), 1u);
    EXPECT_EQ(only.fills[0].type, GpuFill::Gradient);
    EXPECT_EQ(only.fills[0].gradientType, GpuFill::Focal) << "a repeating radial gradient";
    EXPECT_EQ(only.fills[0].spread, GpuFill::Repeat);
    EXPECT_GE(only.segments, 3) << "line, the cubic's quadratics and the closing line";

    ShapeBuilder empty;
    empty.beginFill(nullptr, 0xffffff, false, 100);
    empty.endFill(nullptr);
    RecordingPathBuilder emptyBuilder;
    EXPECT_TRUE(empty.buildGpuPath(emptyBuilder)->subPaths.empty()) << "an empty sub-path is dropped with its fills";
}

} // namespace
} // namespace display
