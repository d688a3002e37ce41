#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

namespace tools {

namespace {

// The bodies of an FLV file's video tags, in order.
std::vector<std::vector<uint8_t>> flvVideoTags(const std::vector<uint8_t>& file, const std::string& path)
{
    if (file.size() < 13 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V')
        throw DescriptionError("\"" + path + "\" is not an FLV file");
    size_t at = (size_t(file[5]) << 24 | size_t(file[6]) << 16 | size_t(file[7]) << 8 | file[8]) + 4;
    std::vector<std::vector<uint8_t>> tags;
    while (at + 11 <= file.size()) {
        const size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 11 + size > file.size())
            throw DescriptionError("\"" + path + "\" is cut short");
        if ((file[at] & 0x1F) == 9) {
            // A movie's frame leaves out what only FLV tags carry: the frame-type byte of H.263
            // pictures, and that byte and the crop byte of VP6 frames.
            const uint8_t codec = size ? file[at + 11] & 15 : 0;
            const size_t skip = codec == 2 ? 1 : codec == 4 || codec == 5 ? 2 : 0;
            if (size < skip)
                throw DescriptionError("\"" + path + "\" has a video tag cut short");
            tags.emplace_back(file.begin() + long(at + 11 + skip), file.begin() + long(at + 11 + size));
        }
        at += 11 + size + 4;
    }
    if (tags.empty())
        throw DescriptionError("\"" + path + "\" has no video tags");
    return tags;
}

} // namespace

// videostream NAME FRAMES W H CODEC [smoothing] [deblock N]
// videoframe NAME INDEX file F | HEX        (the frame's data as the movie holds it)
// videoframes NAME FILE.flv                 (one frame per video tag, each followed by showframe;
//                                            a movie frame's data, without FLV-only bytes)
bool MovieDescription::videoCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "videostream") {
        const uint16_t id = defineSymbol(words.word("video stream"));
        const uint16_t frames = uint16_t(words.integer("frame count", 0, 65535));
        const uint16_t width = uint16_t(words.integer("width", 0, 65535));
        const uint16_t height = uint16_t(words.integer("height", 0, 65535));
        const uint8_t codec = uint8_t(words.integer("codec", 0, 255));
        uint8_t flags = 0;
        if (words.accept("smoothing"))
            flags |= 1;
        if (words.accept("deblock"))
            flags |= uint8_t(words.integer("deblocking", 0, 7) << 1);
        TagBody body;
        definition(60, body.u16(id).u16(frames).u16(width).u16(height).u8(flags).u8(codec));
    } else if (command == "videoframe") {
        const uint16_t id = symbol(words.word("video stream"));
        const uint16_t index = uint16_t(words.integer("frame index", 0, 65535));
        std::vector<uint8_t> data;
        if (words.accept("file"))
            data = readAsset(words.word("frame file"));
        else
            data = words.hexBytes();
        TagBody body;
        control(61, body.u16(id).u16(index).bytes(data));
    } else if (command == "videoframes") {
        const uint16_t id = symbol(words.word("video stream"));
        const std::string path = words.word("FLV file");
        const std::vector<std::vector<uint8_t>> tags = flvVideoTags(readAsset(path), path);
        if (tags.size() > 65536)
            throw DescriptionError("\"" + path + "\" has more than 65536 video frames");
        for (size_t i = 0; i < tags.size(); ++i) {
            TagBody body;
            control(61, body.u16(id).u16(uint16_t(i)).bytes(tags[i]));
            streamBlockForFrame();
            control(1, TagBody());
        }
    } else {
        return false;
    }
    return true;
}

} // namespace tools
