#pragma once

#include <cstdint>

namespace display {

// A GPU texture of a display context that a video decoder's pictures are uploaded into and the
// context's renderer draws in place of the video bitmap's pixels. Player thread only.
class VideoUploadTarget {
public:
    // Creation flags: a texture of video frames, and one with an alpha plane.
    static constexpr uint32_t kVideo = 0x1000;
    static constexpr uint32_t kAlphaPlane = 0x8000;

    virtual ~VideoUploadTarget() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // False once the target can no longer be drawn (its context lost its objects).
    virtual bool matches() const = 0;
    virtual bool supportsAlpha() const = 0;
    // False when the target cannot take a picture now.
    virtual bool beginUpload() = 0;
    // Rows first..first+count of a 4:2:0 picture: Y, Cb, Cr and (or null) alpha planes with
    // their row bytes.
    virtual void uploadRegion(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t lumaStride,
                              int32_t chromaStride, int32_t alphaStride) = 0;
    virtual void endUpload() = 0;
    // How the planes turn to colour: the colour space id (0 BT.601, 1 BT.709, 2 SMPTE 240M,
    // 3 FCC) plus 16 for full range.
    virtual void setColourMode(int32_t mode) = 0;
};

} // namespace display
