#pragma once

#include <cstdint>
#include <string>

namespace render {

class BitmapSurface;

// Writes the frames the software rasterizer renders as PNG files: the first frame and every Nth after
// it, named frame-000000.png by frame number, into one folder.
class FramePngWriter {
public:
    // Makes the folder when missing and proves it writable; false with a message otherwise, before any
    // frame is rendered.
    bool open(const std::string& folder, int32_t every, std::string& error);
    bool wantsFrame(int64_t frame) const { return every_ > 0 && frame % every_ == 0; }
    // Writes the frame when it is one to keep; false with a message when writing failed.
    bool writeFrame(int64_t frame, BitmapSurface& surface, std::string& error);
    int32_t filesWritten() const { return filesWritten_; }
    std::string pathOf(int64_t frame) const;

private:
    std::string folder_;
    int32_t every_ = 0;
    int32_t filesWritten_ = 0;
};

// One surface as a PNG file.
bool writeSurfacePng(BitmapSurface& surface, const std::string& path, std::string& error);

} // namespace render
