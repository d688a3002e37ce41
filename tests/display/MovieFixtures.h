#pragma once

#include "tools/moviewriter/MovieWriter.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/TagBody.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace displaytest {

using tools::MovieWriter;
using tools::TagBody;

// A script-version-3 movie of three frames with a shape, a placement, a label and some bulk.
inline MovieWriter threeFrameMovie(int version = 13)
{
    std::string bulk;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < 6000; ++i) {
        const uint8_t byte = uint8_t((i * 7919) >> 3);
        bulk += digits[byte >> 4];
        bulk += digits[byte & 15];
    }
    const std::string description = "version " + std::to_string(version) + R"(
stage 550 400
rate 24
attributes script3
background #102030
shape box version 1
  bounds 0 200 0 200
end
place box 1 at 100 100
showframe
binary 2 )" + bulk + R"(
label middle
showframe
remove 1
showframe
)";
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(description, writer, compression, error))
        throw std::logic_error(error);
    return writer;
}

// Characters for the display tree, one frame and no placements: shape 1 (0..200 twips), sprite 2
// whose first frame places shape 1 at depth 1, button 3, video 4 (40 x 30 pixels), empty sprite 5
// and shape 6 (0..2000) with the scaling grid 200..1800.
inline MovieWriter displayMovie(int version)
{
    MovieWriter writer(version);
    writer.setFrameRect(0, 11000, 0, 8000);
    writer.tag(2, TagBody().u16(1).rect(0, 200, 0, 200).u8(0).u8(0).u8(0));
    const TagBody place = TagBody().u8(0x06).u16(1).u16(1).matrix(0, 0);
    writer.tag(39, TagBody().u16(2).u16(1).u16((26 << 6) | uint32_t(place.size())).bytes(place.data()).u16(1 << 6).u16(0));
    writer.tag(7, TagBody().u16(3).u8(0).u8(0));
    writer.tag(60, TagBody().u16(4).u16(0).u16(40).u16(30).u8(0).u8(2));
    writer.tag(39, TagBody().u16(5).u16(1).u16(1 << 6).u16(0));
    writer.tag(2, TagBody().u16(6).rect(0, 2000, 0, 2000).u8(0).u8(0).u8(0));
    writer.tag(78, TagBody().u16(6).rect(200, 1800, 200, 1800));
    writer.showFrame();
    writer.end();
    return writer;
}

} // namespace displaytest
