// videotool decode IN.flv --y4m OUT.y4m | --png OUT
//   Decodes every video tag of IN. --png writes one image per frame, OUT with "%d" replaced by the
//   frame index (OUT-NNNN.png when it has none); --y4m writes the frames as 4:4:4 YUV.
#include "codecs/MemoryBitmap.h"
#include "media/video/FlvVideoTags.h"
#include "media/video/VideoDecoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ToolVideo final : public media::VideoOutput
{
public:
    explicit ToolVideo(uint8_t codec) : codec_(codec) {}
    ~ToolVideo() override
    {
        if (decoder_)
            decoder_->release();
    }
    codecs::BitmapSink* videoBitmap() override { return &bitmap; }
    media::VideoDecoder* boundDecoder() const override { return decoder_; }
    void bindDecoder(media::VideoDecoder* decoder) override
    {
        if (decoder == decoder_)
            return;
        if (decoder)
            decoder->addRef();
        if (decoder_)
            decoder_->release();
        decoder_ = decoder;
    }
    void markBitmapChanged() override {}
    uint8_t codecId() const override { return codec_; }

    codecs::MemoryBitmap bitmap;

private:
    uint8_t codec_;
    media::VideoDecoder* decoder_ = nullptr;
};

std::string framePath(const std::string& pattern, size_t index)
{
    char name[4096];
    if (pattern.find("%d") != std::string::npos)
        std::snprintf(name, sizeof name, pattern.c_str(), int(index));
    else
        std::snprintf(name, sizeof name, "%s-%04d.png", pattern.c_str(), int(index));
    return name;
}

bool writePng(const std::string& path, const codecs::MemoryBitmap& bitmap)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(bitmap.width()), uint32_t(bitmap.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(bitmap.width()) * 3);
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            const uint32_t pixel = bitmap.pixel(x, y);
            row[size_t(x) * 3] = uint8_t(pixel >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(pixel >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// BT.601 video range, the camera conversion's coefficients.
void writeY4mFrame(std::FILE* out, const codecs::MemoryBitmap& bitmap)
{
    const size_t count = size_t(bitmap.width()) * bitmap.height();
    std::vector<uint8_t> planes(count * 3);
    size_t i = 0;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x, ++i) {
            const uint32_t p = bitmap.pixel(x, y);
            const double r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            planes[i] = uint8_t(((65.738 * r + 129.057 * g + 25.064 * b) / 256) + 16.5);
            planes[count + i] = uint8_t(((-37.945 * r - 74.494 * g + 112.439 * b) / 256) + 128.5);
            planes[2 * count + i] = uint8_t(((112.439 * r - 94.154 * g - 18.285 * b) / 256) + 128.5);
        }
    }
    std::fputs("FRAME\n", out);
    std::fwrite(planes.data(), 1, planes.size(), out);
}

int usage()
{
    std::fputs("usage: videotool decode IN.flv --y4m OUT.y4m | --png OUT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "decode") != 0)
        return usage();
    const bool png = std::strcmp(argv[3], "--png") == 0;
    if (!png && std::strcmp(argv[3], "--y4m") != 0)
        return usage();
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> data {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<media::FlvVideoTag> tags;
    if (!media::readFlvVideoTags(data.data(), int32_t(data.size()), tags) || tags.empty()) {
        std::fprintf(stderr, "videotool: %s has no readable video tags\n", argv[2]);
        return 1;
    }
    ToolVideo video(data[size_t(tags[0].offset)] & 15);
    media::VideoDecoder* decoder = media::createVideoDecoder(&video, nullptr);
    if (!decoder) {
        std::fprintf(stderr, "videotool: no decoder for codec %d\n", video.codecId());
        return 1;
    }
    std::FILE* y4m = nullptr;
    int32_t width = 0, height = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (!decoder->decodeMessage(&video, data.data() + tags[i].offset, tags[i].length, 0)) {
            std::fprintf(stderr, "videotool: frame %zu does not decode\n", i);
            continue;
        }
        if (png) {
            if (!writePng(framePath(argv[4], i), video.bitmap)) {
                std::fprintf(stderr, "videotool: cannot write %s\n", framePath(argv[4], i).c_str());
                return 1;
            }
            continue;
        }
        if (!y4m) {
            width = video.bitmap.width();
            height = video.bitmap.height();
            y4m = std::fopen(argv[4], "wb");
            if (!y4m) {
                std::fprintf(stderr, "videotool: cannot write %s\n", argv[4]);
                return 1;
            }
            std::fprintf(y4m, "YUV4MPEG2 W%d H%d F10:1 Ip A1:1 C444\n", width, height);
        }
        // y4m has one picture size: later sizes are left out.
        if (video.bitmap.width() == width && video.bitmap.height() == height)
            writeY4mFrame(y4m, video.bitmap);
    }
    if (y4m && std::fclose(y4m) != 0)
        return 1;
    return 0;
}
