#include "render/gpu/GPUMorphPath.h"

#include "render/gpu/GPUFill.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <cmath>

namespace render {

GPUMorphPath::GPUMorphPath(GPUShapeBuilder& builder, int32_t fillStyleCount, int32_t lineStyleCount) : builder_(builder)
{
    fillStyles_.resize(size_t(std::max(fillStyleCount, 0)) + 1);
    lineStyles_.resize(size_t(std::max(lineStyleCount, 0)) + 1);
}

GPUMorphPath::~GPUMorphPath() = default;

void GPUMorphPath::setFillStyle(int32_t index, std::unique_ptr<GPUFill> fill)
{
    if (index > 0 && index < fillStyleCount())
        fillStyles_[size_t(index)] = std::move(fill);
}

void GPUMorphPath::setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style)
{
    if (index > 0 && index < lineStyleCount())
        lineStyles_[size_t(index)] = std::move(style);
}

int32_t GPUMorphPath::memoryUsage() const
{
    int64_t bytes = 4 * int64_t(coordinates_.capacity()) + int64_t(commands_.capacity()) +
                    8 * int64_t(fillStyles_.capacity() + lineStyles_.capacity());
    if (built_)
        bytes += built_->memoryUsage();
    return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

void GPUMorphPath::takeStylesBack()
{
    if (!built_)
        return;
    for (int32_t i = 1; i < fillStyleCount(); ++i) {
        if (auto fill = built_->takeFillStyle(i))
            fillStyles_[size_t(i)] = std::move(fill);
    }
    for (int32_t i = 1; i < lineStyleCount(); ++i) {
        if (auto style = built_->takeLineStyle(i))
            lineStyles_[size_t(i)] = std::move(style);
    }
    built_.reset();
}

bool GPUMorphPath::prepare(float ratio)
{
    if (built_ && ratio == lastRatio_)
        return true;
    takeStylesBack();
    lastRatio_ = ratio;
    auto at = [ratio](int32_t start, int32_t end) { return start + int32_t(std::trunc(ratio * float(int64_t(end) - start))); };
    builder_.setClientMemory(true);
    builder_.begin(fillStyleCount() - 1, lineStyleCount() - 1);
    size_t c = 0;
    auto next = [this, &c] { return c < coordinates_.size() ? coordinates_[c++] : 0; };
    auto point = [&](int32_t& x, int32_t& y) {
        const int32_t sx = next(), sy = next(), ex = next(), ey = next();
        x = at(sx, ex);
        y = at(sy, ey);
    };
    constexpr bool kEvenOdd = true;
    for (size_t i = 0; i < commands_.size(); ++i) {
        const uint8_t command = commands_[i];
        int32_t index = 0;
        if (command >= kFill0 && command <= kLine) {
            index = i + 1 < commands_.size() ? commands_[++i] : 0;
        } else if (command >= kWideFill0 && command <= kWideLine) {
            for (int32_t byte = 0; byte < 4 && i + 1 < commands_.size(); ++byte)
                index |= int32_t(commands_[++i]) << (8 * byte);
        }
        int32_t x, y, cx, cy;
        switch (command) {
        case kMoveTo:
            point(x, y);
            builder_.moveTo(x, y);
            break;
        case kLineTo:
            point(x, y);
            builder_.lineTo(x, y);
            break;
        case kCurveTo: {
            // Start control, start anchor, end control, end anchor.
            const int32_t scx = next(), scy = next(), sx = next(), sy = next();
            const int32_t ecx = next(), ecy = next(), ex = next(), ey = next();
            cx = at(scx, ecx), cy = at(scy, ecy), x = at(sx, ex), y = at(sy, ey);
            builder_.curveTo(cx, cy, x, y);
            break;
        }
        case kFill0:
        case kWideFill0:
            builder_.setFill0(index, kEvenOdd);
            break;
        case kFill1:
        case kWideFill1:
            builder_.setFill1(index, kEvenOdd);
            break;
        default:
            builder_.setLine(index);
            break;
        }
    }
    built_ = builder_.end();
    builder_.setClientMemory(false);
    if (!built_)
        return false;
    ++buildCount_;
    for (int32_t i = 1; i < fillStyleCount(); ++i) {
        if (fillStyles_[size_t(i)]) {
            fillStyles_[size_t(i)]->setRatio(ratio);
            built_->setFillStyle(i, std::move(fillStyles_[size_t(i)]));
        }
    }
    for (int32_t i = 1; i < lineStyleCount(); ++i) {
        if (lineStyles_[size_t(i)]) {
            lineStyles_[size_t(i)]->setRatio(ratio);
            built_->setLineStyle(i, std::move(lineStyles_[size_t(i)]));
        }
    }
    return true;
}

bool GPUMorphPath::draw(float ratio, GLRenderer* renderer, const display::RenderTransform& state, const GPUFill* overrideFill, uint32_t flags)
{
    if (!prepare(ratio))
        return false;
    return built_->draw(renderer, state, overrideFill, flags);
}

GPUMorphPathRecorder::~GPUMorphPathRecorder() = default;

void GPUMorphPathRecorder::setWideArithmetic(bool wide)
{
    builder_.setWideArithmetic(wide);
}

void GPUMorphPathRecorder::begin(int32_t fillStyleCount, int32_t lineStyleCount)
{
    path_ = std::make_unique<GPUMorphPath>(builder_, fillStyleCount, lineStyleCount);
}

void GPUMorphPathRecorder::select(GPUMorphPath::Command shortForm, int32_t index)
{
    if (!path_)
        return;
    auto& commands = path_->commands_;
    if (index >= 0 && index < 256) {
        commands.insert(commands.end(), {uint8_t(shortForm), uint8_t(index)});
        return;
    }
    commands.push_back(uint8_t(shortForm + (GPUMorphPath::kWideFill0 - GPUMorphPath::kFill0)));
    for (int32_t byte = 0; byte < 4; ++byte)
        commands.push_back(uint8_t(uint32_t(index) >> (8 * byte)));
}

void GPUMorphPathRecorder::record(GPUMorphPath::Command command, std::initializer_list<int32_t> coordinates)
{
    if (!path_)
        return;
    path_->commands_.push_back(command);
    path_->coordinates_.insert(path_->coordinates_.end(), coordinates);
}

} // namespace render
