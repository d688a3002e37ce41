#include "display/bitmap/BitmapFillSource.h"
#include "display/render/GpuPath.h"
#include "display/render/ShapeBuilder.h"

#include <gtest/gtest.h>

#include <memory>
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
    std::unique_ptr<GpuSubPath> texturedTriangles(const GpuTriangles& mesh, const GpuFill& fill) override
    {
        meshes.push_back(mesh);
        meshFills.push_back(fill);
        auto made = std::make_unique<RecordedSubPath>();
        made->segments = mesh.vertexCount;
        return made;
    }
    std::vector<GpuTriangles> meshes;
    std::vector<GpuFill> meshFills;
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

struct NoPixels : BitmapFillSource {
    SCharacter* character() override { return nullptr; }
    std::unique_ptr<BitmapFillSource> copyFor(SObject*) const override { return std::make_unique<NoPixels>(); }
};

// Bitmap-filled triangles without a stroke become one mesh in a sub-path of their own; stroked or
// filled otherwise they are path geometry; with neither they are nothing.
TEST(ShapeBuilderGpu, BitmapFilledTrianglesAreOneMesh)
{
    const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    const int32_t order[] = {0, 1, 2, 0, 2, 3};
    const double uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    enum Style { Bitmap, BitmapStroked, Solid, None };
    for (const Style style : {Bitmap, BitmapStroked, Solid, None}) {
        ShapeBuilder b;
        b.beginFill(nullptr, 0x808080, false, 100);
        b.moveTo(nullptr, 0, 0);
        b.lineTo(nullptr, 400, 0);
        b.lineTo(nullptr, 400, 400);
        b.endFill(nullptr);
        if (style == Bitmap || style == BitmapStroked)
            b.beginBitmapFill(nullptr, std::make_unique<NoPixels>(), MATRIX(), true, true, false);
        else if (style == Solid)
            b.beginFill(nullptr, 0x00ff00, false, 100);
        if (style == BitmapStroked)
            b.lineStyle(nullptr, 1, 0, false, 0, 3, 100);
        b.drawTriangles(nullptr, square, 8, order, 6, uv, 8, -1);
        b.endFill(nullptr);
        RecordingPathBuilder builder;
        const auto list = b.buildGpuPath(builder);
        ASSERT_EQ(builder.meshes.size(), style == Bitmap ? 1u : 0u) << style;
        EXPECT_EQ(list->subPaths.size(), style == None ? 1u : 2u) << style;
        if (style != Bitmap)
            continue;
        const GpuTriangles& mesh = builder.meshes[0];
        EXPECT_EQ(mesh.vertexCount, 4);
        ASSERT_EQ(mesh.indexCount, 6);
        EXPECT_EQ(mesh.indices[5], 3u);
        EXPECT_EQ(mesh.valuesPerVertex, 2);
        EXPECT_EQ(mesh.uvt[2], 1.0f);
        EXPECT_EQ(mesh.vertices[2], 200.0f) << "vertices in twips";
        EXPECT_EQ(mesh.culling, -1);
        const GpuFill& fill = builder.meshFills[0];
        EXPECT_EQ(fill.type, GpuFill::Bitmap);
        EXPECT_FALSE(fill.repeat) << "clipped";
        EXPECT_TRUE(fill.smooth);
    }
}

} // namespace
} // namespace display
