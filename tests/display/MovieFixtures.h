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

} // namespace displaytest
