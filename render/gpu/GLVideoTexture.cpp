#include "render/gpu/GLVideoTexture.h"

#include "platform/host/eagl/GLFunctions.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/TextureOwner.h"

namespace render {

GLVideoTexture::GLVideoTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags)
    : owner_(owner), flags_(flags), planes_(width, height, flags & kAlphaPlane, owner.capabilities().powerOfTwoTextures), filter_(GL_LINEAR)
{
    if (GLResourceList* resources = owner_.resources())
        resources->add(*this);
}

GLVideoTexture::~GLVideoTexture()
{
    if (GLResourceList* resources = owner_.resources())
        resources->remove(*this);
    release(false);
}

bool GLVideoTexture::allocate()
{
    if (!planes_.allocate())
        return false;
    if (!planes_.texturesMade && owner_.makeCurrent() && !planes_.makeTextures(filter_, false)) {
        planes_.deleteTextures(false);
        planes_.free();
        return false;
    }
    return true;
}

bool GLVideoTexture::switchToRGBA()
{
    if (planes_.format() == VideoFramePlanes::kFormatRgba)
        return true;
    release(false);
    planes_.switchToRgba();
    return allocate();
}

void GLVideoTexture::uploadYUV(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes,
                               int32_t alphaRowBytes)
{
    planes_.uploadYuv(planes, first, count, yRowBytes, chromaRowBytes, alphaRowBytes);
}

void GLVideoTexture::uploadRGB(const uint8_t* pixels, int32_t rowBytes, bool is24Bit)
{
    // RGB rows never land in the luma plane's smaller rows.
    if (planes_.format() != VideoFramePlanes::kFormatRgba && !switchToRGBA())
        return;
    planes_.uploadRgb(pixels, rowBytes, is24Bit);
}

bool GLVideoTexture::makeCurrent()
{
    if (!planes_.hasFrame || !planes_.allocated())
        return false;
    if (!planes_.texturesMade && !planes_.makeTextures(filter_, false))
        return false;
    return !planes_.dirty || planes_.uploadTextures();
}

bool GLVideoTexture::bindPlanes(int32_t firstUnit, int32_t filterKind)
{
    if (!makeCurrent())
        return false;
    planes_.bind(firstUnit, filter_);
    setFilterKind(filterKind);
    return true;
}

void GLVideoTexture::setFilterKind(int32_t filterKind)
{
    filter_ = filterKind == 2 ? GL_LINEAR : GL_NEAREST;
}

void GLVideoTexture::markDirty()
{
    planes_.dirty = true;
    makeCurrent();
}

void GLVideoTexture::release(bool keepNames)
{
    if (!planes_.texturesMade)
        return;
    if (!keepNames)
        owner_.makeCurrent();
    planes_.deleteTextures(keepNames);
    // New textures start grey: the frame the planes hold goes up again with them.
    planes_.dirty = planes_.hasFrame;
}

uint32_t GLVideoTexture::formatFlags() const
{
    return kContentSmaller | (flags_ & kAlphaPlane ? kHasAlpha | kYuvWithAlpha : kYuvOpaque);
}

} // namespace render
