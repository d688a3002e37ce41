#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;
class GPUShape;
class GPUShapeBuilder;
struct GPUFill;
struct GPULineStyle;

// A morph shape recorded once with the start and end coordinates of every point, and replayed
// through the renderer's builder whenever the ratio changes. The styles belong to the path and
// are lent to the shape built for the current ratio.
class GPUMorphPath
{
public:
    enum Command : uint8_t {
        kMoveTo = 0,
        kLineTo = 1,
        kCurveTo = 2,
        kFill0 = 3,
        kFill1 = 4,
        kLine = 5,
        kWideFill0 = 6,
        kWideFill1 = 7,
        kWideLine = 8,
    };

    GPUMorphPath(GPUShapeBuilder& builder, int32_t fillStyleCount, int32_t lineStyleCount);
    virtual ~GPUMorphPath();
    GPUMorphPath(const GPUMorphPath&) = delete;
    GPUMorphPath& operator=(const GPUMorphPath&) = delete;

    // The shape at the ratio (0 start, 1 end), built unless the last build was for the same ratio.
    virtual bool draw(float ratio, GLRenderer* renderer, const display::RenderTransform& state, const GPUFill* overrideFill = nullptr,
                      uint32_t flags = 0);
    // False when the replay gave no shape.
    bool prepare(float ratio);
    int32_t fillStyleCount() const { return int32_t(fillStyles_.size()); }
    int32_t lineStyleCount() const { return int32_t(lineStyles_.size()); }
    // Index 0 holds none; the path owns the style.
    void setFillStyle(int32_t index, std::unique_ptr<GPUFill> fill);
    void setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style);
    int32_t memoryUsage() const;
    const GPUShape* builtShape() const { return built_.get(); }
    // How many times a shape was built.
    int32_t buildCount() const { return buildCount_; }

    std::unique_ptr<GPUMorphPath> next;

private:
    friend class GPUMorphPathRecorder;

    void takeStylesBack();

    GPUShapeBuilder& builder_;
    std::vector<int32_t> coordinates_;
    std::vector<uint8_t> commands_;
    std::unique_ptr<GPUShape> built_;
    std::vector<std::unique_ptr<GPUFill>> fillStyles_;
    std::vector<std::unique_ptr<GPULineStyle>> lineStyles_;
    float lastRatio_ = -1.0f;
    int32_t buildCount_ = 0;
};

// Records a morph shape's path, every point in its start and end form.
class GPUMorphPathRecorder
{
public:
    explicit GPUMorphPathRecorder(GPUShapeBuilder& builder) : builder_(builder) {}
    virtual ~GPUMorphPathRecorder();
    GPUMorphPathRecorder(const GPUMorphPathRecorder&) = delete;
    GPUMorphPathRecorder& operator=(const GPUMorphPathRecorder&) = delete;

    void setWideArithmetic(bool wide);
    void begin(int32_t fillStyleCount, int32_t lineStyleCount);
    // Hands the recorded path over; none when nothing was begun.
    std::unique_ptr<GPUMorphPath> take() { return std::move(path_); }

    void setFill0(int32_t index) { select(GPUMorphPath::kFill0, index); }
    void setFill1(int32_t index) { select(GPUMorphPath::kFill1, index); }
    void setLine(int32_t index) { select(GPUMorphPath::kLine, index); }
    void moveTo(int32_t x, int32_t y, int32_t endX, int32_t endY) { record(GPUMorphPath::kMoveTo, {x, y, endX, endY}); }
    void lineTo(int32_t x, int32_t y, int32_t endX, int32_t endY) { record(GPUMorphPath::kLineTo, {x, y, endX, endY}); }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t endCx, int32_t endCy, int32_t endX, int32_t endY)
    {
        record(GPUMorphPath::kCurveTo, {cx, cy, x, y, endCx, endCy, endX, endY});
    }

private:
    void select(GPUMorphPath::Command shortForm, int32_t index);
    void record(GPUMorphPath::Command command, std::initializer_list<int32_t> coordinates);

    GPUShapeBuilder& builder_;
    std::unique_ptr<GPUMorphPath> path_;
};

} // namespace render
