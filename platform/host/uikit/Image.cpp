#include "platform/host/uikit/Image.h"

#include "platform/host/core/Container.h"
#include "platform/host/foundation/RunLoop.h"

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::ui {

namespace {

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool decodeJpeg(const std::vector<uint8_t>& data, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba)
{
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    width = int32_t(info.output_width);
    height = int32_t(info.output_height);
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgba.data() + size_t(info.output_scanline) * size_t(width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool decodePng(const std::vector<uint8_t>& data, int32_t& width, int32_t& height, std::vector<uint8_t>& rgba)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    return true;
}

} // namespace

std::shared_ptr<Image> Image::fromPremultipliedBgra(int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || !pixels)
        return nullptr;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + size_t(y) * size_t(rowBytes);
        uint8_t* out = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            const uint8_t alpha = in[3];
            auto straight = [alpha](uint8_t value) { return alpha == 0 ? uint8_t(0) : uint8_t(std::min(255, (value * 255 + alpha / 2) / alpha)); };
            out[0] = straight(in[2]);
            out[1] = straight(in[1]);
            out[2] = straight(in[0]);
            out[3] = alpha;
        }
    }
    return std::shared_ptr<Image>(new Image(width, height, std::move(rgba)));
}

std::shared_ptr<Image> Image::fromRgba(int32_t width, int32_t height, std::vector<uint8_t> rgba, double scale)
{
    if (width <= 0 || height <= 0 || scale <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
        return nullptr;
    std::shared_ptr<Image> image(new Image(width, height, std::move(rgba)));
    image->scale_ = scale;
    return image;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    const std::vector<uint8_t> data = readFile(path);
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    const bool jpeg = data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    const bool png = data.size() > 8 && std::memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    if ((jpeg && decodeJpeg(data, width, height, rgba)) || (png && decodePng(data, width, height, rgba)))
        return std::shared_ptr<Image>(new Image(width, height, std::move(rgba)));
    return nullptr;
}

std::vector<uint8_t> Image::jpegRepresentation(double quality) const
{
    jpeg_compress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width_);
    info.image_height = JDIMENSION(height_);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgba_.data()) + size_t(info.next_scanline) * size_t(width_) * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

void writeImageToSavedPhotosAlbum(std::shared_ptr<const Image> image, std::function<void(bool failed)> completion)
{
    ns::RunLoop::main().perform([image = std::move(image), completion = std::move(completion)] {
        bool failed = true;
        const host::Container* container = host::Container::current();
        const std::vector<uint8_t> jpeg = image && container ? image->jpegRepresentation(1.0) : std::vector<uint8_t>();
        if (!jpeg.empty()) {
            const std::string folder = container->root() + "/PhotoAlbum";
            ::mkdir(folder.c_str(), 0755);
            for (int number = 1; number < 10000 && failed; ++number) {
                char name[32];
                std::snprintf(name, sizeof name, "/IMG_%04d.JPG", number);
                const std::string path = folder + name;
                if (::access(path.c_str(), F_OK) == 0)
                    continue;
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
                failed = !out.good();
            }
        }
        if (completion)
            completion(failed);
    });
}

} // namespace platform::ui
