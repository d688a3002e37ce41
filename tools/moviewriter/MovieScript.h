#pragma once

#include "tools/moviewriter/MovieWriter.h"

#include <string>

namespace tools {

// A movie described line by line:
//   version N | compression none|zlib|lzma | stage WIDTH HEIGHT (pixels) | rate FPS | frames N
//   tag CODE [long] HEX... | label NAME | showframe | end        ("#" starts a comment)
class MovieScript {
public:
    static bool parse(const std::string& text, MovieWriter& writer, MovieWriter::Compression& compression, std::string& error);
};

} // namespace tools
