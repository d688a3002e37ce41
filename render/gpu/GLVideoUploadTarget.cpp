#include "render/gpu/GLVideoUploadTarget.h"

#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/TextureOwner.h"

#include <algorithm>

namespace render {

VideoUploadTargets::~VideoUploadTargets()
{
    for (GLVideoUploadTarget* target : targets_)
        target->ownerGone();
}

std::shared_ptr<display::VideoUploadTarget> VideoUploadTargets::create(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags)
{
    if (!(flags & display::VideoUploadTarget::kVideo) || width <= 0 || height <= 0)
        return nullptr;
    static_assert(display::VideoUploadTarget::kVideo == GLTexture::kVideo && display::VideoUploadTarget::kAlphaPlane == GLVideoTexture::kAlphaPlane);
    auto texture = std::make_unique<GLVideoTexture>(owner, width, height, flags);
    if (!texture->allocate())
        return nullptr;
    return std::make_shared<GLVideoUploadTarget>(*this, std::move(texture), flags);
}

GPUTexture* VideoUploadTargets::textureOf(const display::VideoUploadTarget* target) const
{
    for (GLVideoUploadTarget* own : targets_)
        if (own == target)
            return own->matches() ? &own->sampled() : nullptr;
    return nullptr;
}

GLVideoUploadTarget::GLVideoUploadTarget(VideoUploadTargets& list, std::unique_ptr<GLVideoTexture> texture, uint32_t flags)
    : list_(&list), texture_(std::move(texture)), flags_(flags)
{
    list_->targets_.push_back(this);
}

GLVideoUploadTarget::~GLVideoUploadTarget()
{
    if (list_)
        std::erase(list_->targets_, this);
}

void GLVideoUploadTarget::ownerGone()
{
    // Forgotten, not deleted: the GL objects are the context's to delete.
    if (texture_)
        texture_->release(true);
    texture_.reset();
    list_ = nullptr;
}

int32_t GLVideoUploadTarget::width() const
{
    return texture_ ? texture_->planes().width() : 0;
}

int32_t GLVideoUploadTarget::height() const
{
    return texture_ ? texture_->planes().height() : 0;
}

void GLVideoUploadTarget::uploadRegion(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t lumaStride,
                                       int32_t chromaStride, int32_t alphaStride)
{
    if (texture_ && (planes[3] || !supportsAlpha()))
        texture_->uploadYUV(planes, first, count, lumaStride, chromaStride, alphaStride);
}

bool GLVideoUploadTarget::Sampled::bind(int32_t unit, int32_t mode)
{
    GLVideoTexture* texture = target_.texture_.get();
    if (!texture)
        return false;
    texture->setFilterKind(mode);
    return texture->bindPlanes(unit, mode);
}

void GLVideoUploadTarget::Sampled::unbind(int32_t unit)
{
    if (GLVideoTexture* texture = target_.texture_.get())
        texture->unbind(unit);
}

int32_t GLVideoUploadTarget::Sampled::width() const
{
    return target_.texture_ ? target_.texture_->width() : 0;
}

int32_t GLVideoUploadTarget::Sampled::height() const
{
    return target_.texture_ ? target_.texture_->height() : 0;
}

uint32_t GLVideoUploadTarget::Sampled::formatFlags() const
{
    const GLVideoTexture* texture = target_.texture_.get();
    if (!texture)
        return 0;
    static constexpr uint32_t kSpaces[4] = {0, kBt709, kSmpte240M, kFcc};
    const int32_t mode = target_.mode_;
    return texture->formatFlags() | kSpaces[(mode & 15) <= 3 ? mode & 15 : 0] | ((mode & 16) ? kYuvFullRange : 0);
}

} // namespace render
