#pragma once

#include "display/render/VideoUploadTarget.h"
#include "render/gpu/GPUTexture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

class GLVideoTexture;
class GLVideoUploadTarget;
class TextureOwner;

// The upload targets a display context made, so that its renderer draws only its own and each
// target lets go of its texture when the context goes first.
class VideoUploadTargets
{
public:
    VideoUploadTargets() = default;
    ~VideoUploadTargets();
    VideoUploadTargets(const VideoUploadTargets&) = delete;
    VideoUploadTargets& operator=(const VideoUploadTargets&) = delete;

    // A target of a video texture of the owner's (flags of display::VideoUploadTarget); none when
    // the texture cannot be allocated.
    std::shared_ptr<display::VideoUploadTarget> create(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags);
    // The texture to draw a target with, or null when it is not one of these.
    GPUTexture* textureOf(const display::VideoUploadTarget* target) const;

private:
    friend class GLVideoUploadTarget;
    std::vector<GLVideoUploadTarget*> targets_;
};

// A decoder's GPU target over a video texture: Y with interleaved chroma (and alpha) planes drawn
// through the renderer's YUV programs in the colour space the decoder gave.
class GLVideoUploadTarget final : public display::VideoUploadTarget
{
public:
    GLVideoUploadTarget(VideoUploadTargets& list, std::unique_ptr<GLVideoTexture> texture, uint32_t flags);
    ~GLVideoUploadTarget() override;
    GLVideoUploadTarget(const GLVideoUploadTarget&) = delete;
    GLVideoUploadTarget& operator=(const GLVideoUploadTarget&) = delete;

    // display::VideoUploadTarget
    int32_t width() const override;
    int32_t height() const override;
    bool matches() const override { return texture_ != nullptr; }
    bool supportsAlpha() const override { return flags_ & kAlphaPlane; }
    bool beginUpload() override { return texture_ != nullptr; }
    void uploadRegion(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t lumaStride, int32_t chromaStride,
                      int32_t alphaStride) override;
    void endUpload() override {}
    void setColourMode(int32_t mode) override { mode_ = mode; }

    // What the renderer samples: bound with the draw's filter, sized as allocated, holding the
    // frame's content, with the colour flags of the decoder's mode.
    GPUTexture& sampled() { return sampled_; }

private:
    friend class VideoUploadTargets;
    class Sampled final : public GPUTexture
    {
    public:
        explicit Sampled(GLVideoUploadTarget& target) : target_(target) {}
        bool bind(int32_t unit, int32_t mode) override;
        void unbind(int32_t unit) override;
        int32_t width() const override;
        int32_t height() const override;
        int32_t contentWidth() const override { return target_.width(); }
        int32_t contentHeight() const override { return target_.height(); }
        uint32_t formatFlags() const override;

    private:
        GLVideoUploadTarget& target_;
    };

    // The context goes first: the texture's names went with it.
    void ownerGone();

    VideoUploadTargets* list_;
    std::unique_ptr<GLVideoTexture> texture_;
    uint32_t flags_;
    int32_t mode_ = 0;
    Sampled sampled_ {*this};
};

} // namespace render
