#include "render/soft/frames/FramePngWriter.h"

#include "codecs/MemorySurface.h"
#include "codecs/png/MemoryPngSink.h"
#include "codecs/png/PngEncoder.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace render {

namespace {

// A 32-bit target surface as the PNG encoder reads it, without a copy.
class SurfacePixels final : public codecs::PixelSurface {
public:
    explicit SurfacePixels(BitmapSurface& surface) : surface_(surface) {}

    Kind kind() const override { return surface_.format() == 1 ? Opaque32 : Alpha32; }
    int32_t width() const override { return surface_.width(); }
    int32_t height() const override { return surface_.height(); }
    bool lockPixels() override { return surface_.lockPixels(); }
    void unlockPixels(bool) override { surface_.unlockPixels(); }
    uint8_t* pixelAddress(const codecs::PixelRect& rect, int32_t& stride) override
    {
        stride = surface_.bottomUp() ? -surface_.rowBytes() : surface_.rowBytes();
        return surface_.rowAddress(rect.yMin) + 4 * std::ptrdiff_t(rect.xMin);
    }

private:
    BitmapSurface& surface_;
};

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool writeSurfacePng(BitmapSurface& surface, const std::string& path, std::string& error)
{
    const codecs::PixelRect rect{0, surface.width(), 0, surface.height()};
    codecs::MemoryPngSink sink;
    bool encoded;
    if (surface.format() == 0) {
        // 5:5:5 targets are widened first: the encoder reads 32-bit pixels only.
        codecs::MemorySurface wide(codecs::PixelSurface::Opaque32, surface.width(), surface.height());
        for (int32_t y = 0; y < surface.height(); ++y)
            for (int32_t x = 0; x < surface.width(); ++x)
                wide.setPixel(x, y, unpackX555(uint16_t(surface.pixel(x, y))).packed() | 0xFF000000u);
        encoded = codecs::encodePng(wide, rect, sink, true);
    } else {
        SurfacePixels pixels(surface);
        encoded = codecs::encodePng(pixels, rect, sink, true);
    }
    if (!encoded) {
        error = "cannot encode the frame as PNG";
        return false;
    }
    return writeBytes(path, sink.bytes(), error);
}

bool FramePngWriter::open(const std::string& folder, int32_t every, std::string& error)
{
    if (every < 1) {
        error = "--every takes a whole number from 1";
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (!std::filesystem::is_directory(folder, code)) {
        error = "cannot make the folder " + folder;
        return false;
    }
    // Proven by writing, not by permission bits, which an administrator's account ignores.
    const std::string probe = folder + "/.frame-probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write into " + folder;
            return false;
        }
    }
    std::filesystem::remove(probe, code);
    folder_ = folder;
    every_ = every;
    return true;
}

std::string FramePngWriter::pathOf(int64_t frame) const
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return folder_ + "/" + name;
}

bool FramePngWriter::writeFrame(int64_t frame, BitmapSurface& surface, std::string& error)
{
    if (!wantsFrame(frame))
        return true;
    if (!writeSurfacePng(surface, pathOf(frame), error))
        return false;
    ++filesWritten_;
    return true;
}

} // namespace render
