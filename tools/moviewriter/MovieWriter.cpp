#include "tools/moviewriter/MovieWriter.h"

#include "tools/moviewriter/TagBody.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdio>

namespace tools {

namespace {

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (8 * i));
}

std::vector<uint8_t> deflateBody(const uint8_t* data, size_t size)
{
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(bound);
    return out;
}

// Raw LZMA data (with its end marker) and the 5 properties bytes.
bool lzmaBody(const uint8_t* data, size_t size, std::vector<uint8_t>& out, uint8_t properties[5])
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6))
        return false;
    options.dict_size = 1u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        return false;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return false;
    out.resize(size + size / 2 + 1024);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret status;
    do {
        status = lzma_code(&stream, LZMA_FINISH);
        if (status == LZMA_OK && stream.avail_out == 0) {
            const size_t used = out.size();
            out.resize(used * 2);
            stream.next_out = out.data() + used;
            stream.avail_out = out.size() - used;
        }
    } while (status == LZMA_OK);
    out.resize(stream.total_out);
    lzma_end(&stream);
    return status == LZMA_STREAM_END;
}

} // namespace

void MovieWriter::setFrameRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    frameRectBytes_ = TagBody().rect(xmin, xmax, ymin, ymax).data();
}

void MovieWriter::tag(int code, const std::vector<uint8_t>& body, bool longForm)
{
    // Bitmap tags are always long: their decoder re-reads the tag from the long header.
    const bool bitmapTag = code == 6 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90;
    const bool useLong = longForm || bitmapTag || body.size() >= 63;
    const uint32_t header = uint32_t(code) << 6 | (useLong ? 0x3F : uint32_t(body.size()));
    tags_.push_back(uint8_t(header));
    tags_.push_back(uint8_t(header >> 8));
    if (useLong) {
        for (int i = 0; i < 4; ++i)
            tags_.push_back(uint8_t(body.size() >> (8 * i)));
    }
    tags_.insert(tags_.end(), body.begin(), body.end());
    if (code == 1)
        ++showFrames_;
    ++tagCount_;
}

void MovieWriter::tag(int code, const TagBody& body, bool longForm)
{
    tag(code, body.data(), longForm);
}

void MovieWriter::showFrame()
{
    tag(1, std::vector<uint8_t>());
}

void MovieWriter::frameLabel(const std::string& label)
{
    tag(43, TagBody().string(label));
}

void MovieWriter::end()
{
    tag(0, std::vector<uint8_t>());
}

std::vector<uint8_t> MovieWriter::uncompressed() const
{
    std::vector<uint8_t> movie = {'F', 'W', 'S', uint8_t(version_), 0, 0, 0, 0};
    movie.insert(movie.end(), frameRectBytes_.begin(), frameRectBytes_.end());
    const uint16_t count = frameCount_.value_or(showFrames_);
    for (uint16_t value : {frameRate_, count}) {
        movie.push_back(uint8_t(value));
        movie.push_back(uint8_t(value >> 8));
    }
    movie.insert(movie.end(), tags_.begin(), tags_.end());
    putU32(movie, 4, declaredLength_.value_or(uint32_t(movie.size())));
    return movie;
}

std::vector<uint8_t> MovieWriter::build(Compression compression) const
{
    std::vector<uint8_t> movie = uncompressed();
    if (compression == Compression::None)
        return movie;
    std::vector<uint8_t> out(movie.begin(), movie.begin() + 8);
    if (compression == Compression::Zlib) {
        out[0] = 'C';
        const std::vector<uint8_t> body = deflateBody(movie.data() + 8, movie.size() - 8);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    out[0] = 'Z';
    std::vector<uint8_t> body;
    uint8_t properties[5] = {};
    if (!lzmaBody(movie.data() + 8, movie.size() - 8, body, properties))
        return {};
    out.resize(12);
    putU32(out, 8, uint32_t(body.size()));
    out.insert(out.end(), properties, properties + 5);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool MovieWriter::writeFile(const std::string& path, Compression compression) const
{
    const std::vector<uint8_t> movie = build(compression);
    if (movie.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(movie.data(), 1, movie.size(), file) == movie.size();
    return std::fclose(file) == 0 && written;
}

} // namespace tools
