// videotool decode IN.flv | --movie M.swf  --y4m OUT.y4m | --png OUT
//   Decodes every video tag of IN, or the frames of the first video stream that movie M defines,
//   in frame order. --png writes one image per frame, OUT with "%d" replaced by the frame index
//   (OUT-NNNN.png when it has none); --y4m writes the frames as 4:4:4 YUV.
// videotool encode IN.y4m OUT.flv [--quality Q | --bandwidth B] [--keyint N]
//   Encodes the 4:2:0 frames of IN as Sorenson H.263 with the camera's settings: quality Q (1-100,
//   default 60) or B bytes per second, a key frame every N frames (default 15, 0: the first only).
#include "codecs/MemoryBitmap.h"
#include "media/video/FlvVideoTags.h"
#include "media/video/VideoDecoder.h"
#include "media/video/sorenson/SorensonEncoder.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "tools/movieinspect/MovieInspector.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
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
    int32_t deblockingField() const override { return character_ ? deblocking_ : -1; }
    bool characterSize(int32_t& width, int32_t& height) const override
    {
        width = width_;
        height = height_;
        return character_;
    }
    // A movie's video stream: its frames show at the stream's size.
    void setCharacter(int32_t width, int32_t height, int32_t deblocking)
    {
        character_ = true;
        width_ = width;
        height_ = height;
        deblocking_ = deblocking;
    }

    codecs::MemoryBitmap bitmap;

private:
    uint8_t codec_;
    bool character_ = false;
    int32_t width_ = 0, height_ = 0, deblocking_ = 0;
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

// One picture to decode: where its bytes lie in the file read.
struct EncodedFrame {
    size_t offset;
    int32_t length;
};

class MovieVideo {
public:
    explicit MovieVideo(const std::vector<uint8_t>& movie) : movie_(movie) {}

    // The first video stream's codec and frames, by frame index; false with the reason when the
    // movie cannot be read or defines no video stream.
    bool read(uint8_t& codec, std::vector<EncodedFrame>& frames, std::string& error)
    {
        if (movie_.size() < 9) {
            error = "not a movie";
            return false;
        }
        // The frame rectangle's bit count sets the header's length; then the rate and frame count.
        const size_t rectBits = 5 + 4 * size_t(movie_[8] >> 3);
        if (!tags(8 + (rectBits + 7) / 8 + 4, movie_.size(), 0) || stream_ < 0) {
            error = stream_ < 0 ? "defines no video stream" : "has a malformed tag";
            return false;
        }
        codec = codec_;
        for (const auto& [index, frame] : frames_)
            frames.push_back(frame);
        return true;
    }

    // The stream's size and deblocking field, once read.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t deblocking() const { return deblocking_; }

private:
    static constexpr int kMaxSpriteNesting = 64;

    uint16_t u16(size_t at) const { return uint16_t(movie_[at] | movie_[at + 1] << 8); }

    bool tags(size_t at, size_t end, int nesting)
    {
        while (at + 2 <= end) {
            const uint16_t header = u16(at);
            at += 2;
            const int code = header >> 6;
            size_t length = header & 0x3f;
            if (length == 0x3f) {
                if (at + 4 > end)
                    return false;
                length = size_t(u16(at)) | size_t(u16(at + 2)) << 16;
                at += 4;
            }
            if (length > end - at)
                return false;
            if (code == 0)
                return true;
            if (code == 60 && stream_ < 0 && length >= 10) {
                stream_ = u16(at);
                width_ = u16(at + 4);
                height_ = u16(at + 6);
                deblocking_ = (movie_[at + 8] >> 1) & 7;
                codec_ = movie_[at + 9];
            } else if (code == 61 && stream_ >= 0 && length >= 4 && u16(at) == stream_) {
                frames_.emplace(u16(at + 2), EncodedFrame{at + 4, int32_t(length - 4)});
            } else if (code == 39 && length >= 4) {
                if (nesting >= kMaxSpriteNesting || !tags(at + 4, at + length, nesting + 1))
                    return false;
            }
            at += length;
        }
        return true;
    }

    const std::vector<uint8_t>& movie_;
    int32_t stream_ = -1;
    uint8_t codec_ = 0;
    int32_t width_ = 0, height_ = 0, deblocking_ = 0;
    std::map<uint16_t, EncodedFrame> frames_;
};

int usage()
{
    std::fputs("usage: videotool decode IN.flv | --movie M.swf  --y4m OUT.y4m | --png OUT\n"
               "       videotool encode IN.y4m OUT.flv [--quality Q | --bandwidth B] [--keyint N]\n",
               stderr);
    return 2;
}

void appendTag(std::vector<uint8_t>& flv, uint32_t timestamp, const uint8_t* body, size_t length)
{
    const size_t start = flv.size();
    const uint8_t head[11] = {9, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), uint8_t(timestamp >> 16),
                              uint8_t(timestamp >> 8), uint8_t(timestamp), uint8_t(timestamp >> 24), 0, 0, 0};
    flv.insert(flv.end(), head, head + 11);
    flv.insert(flv.end(), body, body + length);
    const size_t size = flv.size() - start;
    const uint8_t tail[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    flv.insert(flv.end(), tail, tail + 4);
}

int encode(int argc, char** argv)
{
    int32_t quality = 60, bandwidth = 0, keyInterval = 15;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--quality") == 0)
            quality = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--bandwidth") == 0)
            bandwidth = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--keyint") == 0)
            keyInterval = std::atoi(argv[i + 1]);
        else
            return usage();
    }
    if (argc % 2 != 0)
        return usage();
    if (bandwidth > 0)
        quality = 0;
    std::FILE* in = std::fopen(argv[2], "rb");
    if (!in) {
        std::fprintf(stderr, "videotool: cannot read %s\n", argv[2]);
        return 1;
    }
    char line[512] = {};
    int32_t width = 0, height = 0, rateNumerator = 15, rateDenominator = 1;
    if (!std::fgets(line, sizeof line, in) || std::strncmp(line, "YUV4MPEG2 ", 10) != 0) {
        std::fprintf(stderr, "videotool: %s is not y4m\n", argv[2]);
        std::fclose(in);
        return 1;
    }
    for (char* field = std::strtok(line + 10, " \n"); field; field = std::strtok(nullptr, " \n")) {
        if (field[0] == 'W')
            width = std::atoi(field + 1);
        else if (field[0] == 'H')
            height = std::atoi(field + 1);
        else if (field[0] == 'F')
            std::sscanf(field + 1, "%d:%d", &rateNumerator, &rateDenominator);
        else if (field[0] == 'C' && std::strncmp(field + 1, "420", 3) != 0) {
            std::fprintf(stderr, "videotool: only 4:2:0 y4m is read\n");
            std::fclose(in);
            return 1;
        }
    }
    // A rate below one frame per second counts as one for the bytes of a frame.
    const float frameRate = std::max(1.0f, rateDenominator > 0 ? float(rateNumerator) / float(rateDenominator) : 15.0f);
    if (width <= 0 || height <= 0 || width > 4095 || height > 4095) {
        std::fprintf(stderr, "videotool: bad picture size %dx%d\n", width, height);
        std::fclose(in);
        return 1;
    }
    media::sorenson::QuantTable::acquire();
    media::sorenson::DequantTable::acquire();
    media::sorenson::SorensonEncoderHandle* handle = media::sorenson::openSorensonEncoder(width, height);
    media::sorenson::EncoderSettings settings;
    settings.disposableCount = 1;
    settings.noMotionSearch = 1;
    settings.rateStartMode = 1;
    media::sorenson::setSorensonEncoderSettings(handle, settings);
    const int32_t pw = (width + 15) & ~15, ph = (height + 15) & ~15;
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<uint8_t> raw(size_t(width) * height + 2 * size_t(cw) * ch);
    std::vector<uint8_t> planes(size_t(pw) * ph * 3 / 2);
    std::vector<uint8_t> out(size_t((4 * pw + 63) & ~63) * ph + 1024);
    std::vector<uint8_t> flv = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    int64_t counter = 0;
    int32_t frame = 0, status = 0;
    while (std::fgets(line, sizeof line, in) && std::strncmp(line, "FRAME", 5) == 0 &&
           std::fread(raw.data(), 1, raw.size(), in) == raw.size()) {
        // Padding repeats the last column and row.
        const uint8_t* from = raw.data();
        uint8_t* to = planes.data();
        for (auto [w, h, paddedW, paddedH] : {std::array {width, height, pw, ph}, std::array {cw, ch, pw / 2, ph / 2},
                                              std::array {cw, ch, pw / 2, ph / 2}}) {
            for (int32_t y = 0; y < paddedH; ++y) {
                const uint8_t* row = from + size_t(std::min(y, h - 1)) * w;
                for (int32_t x = 0; x < paddedW; ++x)
                    to[size_t(y) * paddedW + x] = row[std::min(x, w - 1)];
            }
            from += size_t(w) * h;
            to += size_t(paddedW) * paddedH;
        }
        const media::sorenson::EncoderPlanes source {planes.data(), planes.data() + size_t(pw) * ph,
                                                     planes.data() + size_t(pw) * ph * 5 / 4, pw, pw / 2};
        const bool key = counter == 0;
        counter = keyInterval > 0 ? (counter + 1) % keyInterval : counter + 1;
        int32_t length = int32_t(out.size()) - 1, type = 0;
        status = media::sorenson::encodeSorensonPlanes(handle, source, key, int32_t(float(bandwidth) / frameRate), quality,
                                                       out.data() + 1, &length, nullptr, frameRate, &type, nullptr);
        if (status != 0) {
            std::fprintf(stderr, "videotool: frame %d does not encode (%d)\n", frame, status);
            break;
        }
        out[0] = type == 0 ? 0x12 : type == 1 ? 0x22 : type == 2 ? 0x32 : 0x02;
        if (length > 0)
            appendTag(flv, uint32_t(int64_t(frame) * 1000 * rateDenominator / std::max(1, rateNumerator)), out.data(),
                      size_t(length) + 1);
        ++frame;
    }
    std::fclose(in);
    media::sorenson::closeSorensonEncoder(handle);
    media::sorenson::DequantTable::release();
    media::sorenson::QuantTable::release();
    if (status != 0)
        return 1;
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file || std::fwrite(flv.data(), 1, flv.size(), file) != flv.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "videotool: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

std::vector<uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "encode") == 0)
        return encode(argc, argv);
    const bool fromMovie = argc == 6 && std::strcmp(argv[2], "--movie") == 0;
    if ((argc != 5 && !fromMovie) || std::strcmp(argv[1], "decode") != 0)
        return usage();
    const char* input = argv[fromMovie ? 3 : 2];
    const char* format = argv[fromMovie ? 4 : 3];
    const char* output = argv[fromMovie ? 5 : 4];
    const bool png = std::strcmp(format, "--png") == 0;
    if (!png && std::strcmp(format, "--y4m") != 0)
        return usage();
    std::vector<uint8_t> data = readFile(input);
    std::vector<EncodedFrame> frames;
    uint8_t codec = 0;
    int32_t streamWidth = -1, streamHeight = 0, deblocking = 0;
    if (fromMovie) {
        std::vector<uint8_t> expanded;
        std::string error;
        if (!tools::MovieInspector::expand(data, expanded, error)) {
            std::fprintf(stderr, "videotool: %s %s\n", input, error.c_str());
            return 1;
        }
        MovieVideo movie(expanded);
        if (!movie.read(codec, frames, error)) {
            std::fprintf(stderr, "videotool: %s %s\n", input, error.c_str());
            return 1;
        }
        streamWidth = movie.width();
        streamHeight = movie.height();
        deblocking = movie.deblocking();
        data = std::move(expanded);
    } else {
        std::vector<media::FlvVideoTag> tags;
        if (!media::readFlvVideoTags(data.data(), int32_t(data.size()), tags) || tags.empty()) {
            std::fprintf(stderr, "videotool: %s has no readable video tags\n", input);
            return 1;
        }
        codec = data[size_t(tags[0].offset)] & 15;
        for (const media::FlvVideoTag& tag : tags)
            frames.push_back({size_t(tag.offset), tag.length});
    }
    ToolVideo video(codec);
    if (streamWidth >= 0)
        video.setCharacter(streamWidth, streamHeight, deblocking);
    media::VideoDecoder* decoder = media::createVideoDecoder(&video, nullptr);
    if (!decoder) {
        std::fprintf(stderr, "videotool: no decoder for codec %d\n", video.codecId());
        return 1;
    }
    std::FILE* y4m = nullptr;
    int32_t width = 0, height = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        // A movie's frames are the stream's pictures; an FLV's tags are stream messages.
        const uint8_t* bytes = data.data() + frames[i].offset;
        const bool decoded = fromMovie ? decoder->decodeFrame(&video, bytes, frames[i].length)
                                       : decoder->decodeMessage(&video, bytes, frames[i].length, 0);
        if (!decoded) {
            std::fprintf(stderr, "videotool: frame %zu does not decode\n", i);
            continue;
        }
        if (png) {
            if (!writePng(framePath(output, i), video.bitmap)) {
                std::fprintf(stderr, "videotool: cannot write %s\n", framePath(output, i).c_str());
                return 1;
            }
            continue;
        }
        if (!y4m) {
            width = video.bitmap.width();
            height = video.bitmap.height();
            y4m = std::fopen(output, "wb");
            if (!y4m) {
                std::fprintf(stderr, "videotool: cannot write %s\n", output);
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
