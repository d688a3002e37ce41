#pragma once

#include "tools/moviewriter/MovieWriter.h"
#include "tools/moviewriter/TagBody.h"

#include <cstdint>
#include <vector>

namespace displaytest {

using tools::MovieWriter;
using tools::TagBody;

// A script-version-3 movie of three frames with a shape, a placement, a label and some bulk.
inline MovieWriter threeFrameMovie(int version = 13)
{
    MovieWriter writer(version);
    writer.setFrameRect(0, 11000, 0, 8000);
    writer.setFrameRate(24);
    writer.tag(69, TagBody().u32(0x08));
    writer.tag(9, TagBody().u8(0x10).u8(0x20).u8(0x30));
    writer.tag(2, TagBody().u16(1).rect(0, 200, 0, 200).u8(0).u8(0).u8(0));
    writer.tag(26, TagBody().u8(0x06).u16(1).u16(1).matrix(100, 100));
    writer.showFrame();
    std::vector<uint8_t> bulk(6000);
    for (size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = uint8_t((i * 7919) >> 3);
    writer.tag(87, TagBody().u16(2).u32(0).bytes(bulk));
    writer.frameLabel("middle");
    writer.showFrame();
    writer.tag(28, TagBody().u16(1));
    writer.showFrame();
    writer.end();
    return writer;
}

} // namespace displaytest
