#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// UIImage: pixels as straight R, G, B, A rows.
class Image
{
public:
    // A CGImage of 32-bit little-endian pixels with premultiplied alpha first (bitmap info 8194:
    // B, G, R, A in memory).
    static std::shared_ptr<Image> fromPremultipliedBgra(int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels);
    // A JPEG or PNG file; null for anything else.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // Straight R, G, B, A rows of width x height pixels, `scale` pixels to a point.
    static std::shared_ptr<Image> fromRgba(int32_t width, int32_t height, std::vector<uint8_t> rgba, double scale);

    // In pixels; the size in points is these divided by the scale.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double scale() const { return scale_; }
    const std::vector<uint8_t>& rgba() const { return rgba_; }
    // UIImageJPEGRepresentation: baseline JPEG of quality 0-1; empty when it cannot be made.
    std::vector<uint8_t> jpegRepresentation(double quality) const;

private:
    Image(int32_t width, int32_t height, std::vector<uint8_t> rgba) : width_(width), height_(height), rgba_(std::move(rgba)) {}

    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> rgba_;
    double scale_ = 1;
};

// UIImageWriteToSavedPhotosAlbum: the image goes into the container's "PhotoAlbum" folder as the
// next "IMG_NNNN.JPG"; the completion runs on a later turn of the main loop, with whether it failed.
void writeImageToSavedPhotosAlbum(std::shared_ptr<const Image> image, std::function<void(bool failed)> completion);

} // namespace platform::ui
