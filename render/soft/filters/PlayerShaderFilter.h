#pragma once

#include "render/soft/filters/PlayerFilter.h"

#include <memory>

namespace render {

struct ShaderProgramData;

// Kind 10: a pixel shader run by the shader interpreter, the source as its first input and the destination
// as its output, over a region grown by the four extensions.
class PlayerShaderFilter : public PlayerFilter {
 public:
    PlayerShaderFilter() = default;
    ~PlayerShaderFilter() override;

    int32_t kind() const override { return Shader; }
    const char* scriptClassName() const override { return "skellan.filters.ShaderFilter"; }
    // sourceBounds grown by the extensions; rect is not used.
    void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                    int32_t unitsPerPixel, const Scale& scale) const override;
    bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
               const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
               const RasterServices* services) override;
    bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                   const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                   void* extra, const display::SRECT* originBand) override;
    // The same shader, program and extensions.
    std::unique_ptr<PlayerFilter> clone() const override;
    // The same shader object and the same program (a program made again, with other parameter values,
    // is another filter).
    bool equals(const PlayerFilter& other) const override;

    // shader identifies the script shader; data is what the interpreter runs.
    void setShader(const void* shader, std::shared_ptr<const ShaderProgramData> data);
    const void* shader() const { return shader_; }

    int32_t leftExtension = 0;
    int32_t rightExtension = 0;
    int32_t topExtension = 0;
    int32_t bottomExtension = 0;

 private:
    const void* shader_ = nullptr;
    std::shared_ptr<const ShaderProgramData> data_;
};

} // namespace render
