#pragma once

#include "tools/moviewriter/MovieWriter.h"

#include <string>

namespace tools {

// Reads a movie description (see README.md) into a writer. On failure `error` is
// "FILE:LINE: reason" and the writer must not be used.
class MovieScript {
public:
    static bool parse(const std::string& text, MovieWriter& writer, MovieWriter::Compression& compression, std::string& error,
                      const std::string& fileName = "description", const std::string& assetDirectory = ".");
};

} // namespace tools
