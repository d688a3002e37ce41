#pragma once

#include "render/gpu/GPUFill.h"

#include <cstdint>
#include <memory>

namespace render {

// The stroke parameters of a line style and the fill that paints the stroke.
struct GPULineStyle
{
    enum Cap : int32_t { kRoundCap = 0, kNoCap = 1, kSquareCap = 2 };
    enum Join : int32_t { kRoundJoin = 0, kBevelJoin = 1, kMiterJoin = 2 };

    GPULineStyle() = default;
    virtual ~GPULineStyle() = default;
    GPULineStyle(const GPULineStyle&) = delete;
    GPULineStyle& operator=(const GPULineStyle&) = delete;
    // Morphing line styles move their width and fill between their start and end states.
    virtual void setRatio(float) {}

    void setFill(std::unique_ptr<GPUFill> paint) { fill = std::move(paint); }
    void setWidth(uint16_t twips) { width = float(twips); }
    // 8.8 fixed point; below 1 the limit is 1.
    void setMiterLimit(uint16_t value) { miterLimit = value < 256 ? 1.0f : float(value) / 256.0f; }

    std::unique_ptr<GPUFill> fill;
    // Twips.
    float width = 0;
    // At least 1.
    float miterLimit = 4.0f;
    int32_t startCap = kRoundCap;
    int32_t endCap = kRoundCap;
    int32_t join = kRoundJoin;
    // 2 no vertical scaling, 4 no horizontal scaling, 6 none; others scale normally.
    int32_t scaleMode = 0;
};

// A morph shape's line style: its width moves between the start and end widths (twips), and its
// fill follows the ratio too.
struct GPUMorphLineStyle final : GPULineStyle
{
    GPUMorphLineStyle(uint16_t start, uint16_t end) : startWidth(start), endWidth(end) {}
    void setRatio(float ratio) override;

    uint16_t startWidth;
    uint16_t endWidth;
};

} // namespace render
