#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <png.h>
#include <zlib.h>

#include <map>

namespace tools {

namespace {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    bool opaque() const
    {
        for (size_t i = 3; i < rgba.size(); i += 4) {
            if (rgba[i] != 255)
                return false;
        }
        return true;
    }
};

Image readPng(const std::vector<uint8_t>& bytes, const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw DescriptionError("\"" + path + "\" is not a PNG image: " + image.message);
    image.format = PNG_FORMAT_RGBA;
    Image result;
    result.width = image.width;
    result.height = image.height;
    if (image.width > 65535 || image.height > 65535) {
        png_image_free(&image);
        throw DescriptionError("\"" + path + "\" is wider or higher than 65535 pixels");
    }
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr))
        throw DescriptionError("\"" + path + "\" does not decode: " + image.message);
    return result;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw DescriptionError("zlib cannot compress the bitmap");
    out.resize(size);
    return out;
}

uint8_t premultiply(uint8_t channel, uint8_t alpha)
{
    return uint8_t((channel * alpha + 127) / 255);
}

// Width and height from a JPEG's first frame header, or false when there is none.
bool jpegSize(const std::vector<uint8_t>& jpeg, uint32_t& width, uint32_t& height)
{
    size_t at = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 9 <= jpeg.size()) {
            height = uint32_t(jpeg[at + 5]) << 8 | jpeg[at + 6];
            width = uint32_t(jpeg[at + 7]) << 8 | jpeg[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

// bitmap NAME png FILE [lossless 1|2] [format 3|4|5]
// bitmap NAME jpeg FILE [alpha PNG] [deblock N] | bitmap NAME jpegshared FILE | bitmap NAME jxr FILE
bool MovieDescription::bitmapCommand(const std::string& command, DescriptionLine& words)
{
    if (command != "bitmap")
        return false;
    const uint16_t id = defineSymbol(words.word("bitmap"));
    const std::string kind = words.word("bitmap kind");
    const std::string path = words.word("image file");
    const std::vector<uint8_t> bytes = readAsset(path);
    if (kind == "jxr") {
        // A JPEG XR file goes into the tag as it stands; the player tells it apart by its signature.
        if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I' || bytes[2] != 0xBC || bytes[3] != 0x01)
            throw DescriptionError("\"" + path + "\" is not a JPEG XR image");
        definition(21, TagBody().u16(id).bytes(bytes));
        return true;
    }
    if (kind == "jpeg" || kind == "jpegshared") {
        uint32_t width = 0, height = 0;
        if (!jpegSize(bytes, width, height))
            throw DescriptionError("\"" + path + "\" is not a JPEG image");
        if (kind == "jpegshared") {
            definition(6, TagBody().u16(id).bytes(bytes));
            return true;
        }
        std::vector<uint8_t> alpha;
        int32_t deblock = -1;
        while (!words.atEnd()) {
            const std::string option = words.word("jpeg option");
            if (option == "alpha") {
                const std::string alphaPath = words.word("alpha image");
                const Image plane = readPng(readAsset(alphaPath), alphaPath);
                if (plane.width != width || plane.height != height)
                    throw DescriptionError("alpha image \"" + alphaPath + "\" is not " + std::to_string(width) + "x"
                                           + std::to_string(height) + " like the JPEG image");
                for (size_t i = 3; i < plane.rgba.size(); i += 4)
                    alpha.push_back(plane.rgba[i]);
            } else if (option == "deblock") {
                deblock = int32_t(words.integer("deblocking", 0, 65535));
            } else {
                throw DescriptionError("unknown jpeg option \"" + option + "\"");
            }
        }
        TagBody body;
        body.u16(id);
        if (alpha.empty() && deblock < 0) {
            definition(21, body.bytes(bytes));
            return true;
        }
        body.u32(uint32_t(bytes.size()));
        if (deblock >= 0)
            body.u16(uint32_t(deblock));
        body.bytes(bytes);
        if (!alpha.empty())
            body.bytes(deflate(alpha));
        definition(deblock >= 0 ? 90 : 35, body);
        return true;
    }
    if (kind != "png")
        throw DescriptionError("bitmap kind \"" + kind + "\" is not png, jpeg, jpegshared or jxr");
    const Image image = readPng(bytes, path);
    int version = image.opaque() ? 1 : 2;
    int format = 5;
    while (!words.atEnd()) {
        const std::string option = words.word("png option");
        if (option == "lossless")
            version = int(words.integer("lossless version", 1, 2));
        else if (option == "format")
            format = int(words.integer("lossless format", 3, 5));
        else
            throw DescriptionError("unknown png option \"" + option + "\"");
    }
    if (version == 1 && !image.opaque())
        throw DescriptionError("\"" + path + "\" has transparent pixels, which need lossless 2");
    if (version == 2 && format == 4)
        throw DescriptionError("format 4 has no alpha; it needs lossless 1");
    const bool alpha = version == 2;
    std::vector<uint8_t> pixels;
    const size_t count = size_t(image.width) * image.height;
    TagBody body;
    body.u16(id).u8(uint32_t(format)).u16(image.width).u16(image.height);
    if (format == 3) {
        // Colours in order of first use; rows of indices padded to 4 bytes.
        std::map<uint32_t, uint8_t> indexOf;
        std::vector<uint8_t> indices;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &image.rgba[i * 4];
            const uint32_t key = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                if (indexOf.size() == 256)
                    throw DescriptionError("\"" + path + "\" has more than 256 colours for format 3");
                found = indexOf.emplace(key, uint8_t(indexOf.size())).first;
                pixels.insert(pixels.end(), {alpha ? premultiply(p[0], p[3]) : p[0], alpha ? premultiply(p[1], p[3]) : p[1],
                                             alpha ? premultiply(p[2], p[3]) : p[2]});
                if (alpha)
                    pixels.push_back(p[3]);
            }
            indices.push_back(found->second);
            if ((i + 1) % image.width == 0)
                indices.resize((indices.size() + 3) & ~size_t(3));
        }
        body.u8(uint32_t(indexOf.size() - 1));
        pixels.insert(pixels.end(), indices.begin(), indices.end());
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &image.rgba[i * 4];
            if (format == 5) {
                const uint8_t a = alpha ? p[3] : 255;
                pixels.insert(pixels.end(), {a, alpha ? premultiply(p[0], a) : p[0], alpha ? premultiply(p[1], a) : p[1],
                                             alpha ? premultiply(p[2], a) : p[2]});
            } else {
                const uint32_t packed = uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3);
                pixels.insert(pixels.end(), {uint8_t(packed >> 8), uint8_t(packed)});
            }
            if (format == 4 && (i + 1) % image.width == 0)
                pixels.resize((pixels.size() + 3) & ~size_t(3));
        }
    }
    body.bytes(deflate(pixels));
    definition(alpha ? 36 : 20, body);
    return true;
}

} // namespace tools
