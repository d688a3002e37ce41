#pragma once

#include "render/gpu/GPUTexture.h"

#include <cstdint>

namespace render {

// A bare texture name sampled for one draw: the texture stays its owner's. Its image fills the
// content size from the allocation's first column and row.
class BorrowedGLTexture final : public GPUTexture
{
public:
    BorrowedGLTexture(uint32_t name, int32_t width, int32_t height, int32_t contentWidth, int32_t contentHeight, uint32_t formatFlags)
        : name_(name), width_(width), height_(height), contentWidth_(contentWidth), contentHeight_(contentHeight), formatFlags_(formatFlags)
    {
    }

    // Filtering is set on every bind: the owner may have left any.
    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    uint32_t formatFlags() const override { return formatFlags_; }
    int32_t contentWidth() const override { return contentWidth_; }
    int32_t contentHeight() const override { return contentHeight_; }

private:
    uint32_t name_;
    int32_t width_;
    int32_t height_;
    int32_t contentWidth_;
    int32_t contentHeight_;
    uint32_t formatFlags_;
};

} // namespace render
