#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Text report of a movie: "header ...", then "tag CODE LENGTH", "character ID KIND",
// "label FRAME NAME" and "scene FRAME NAME" lines.
class MovieInspector {
public:
    static bool inspect(const std::vector<uint8_t>& movie, std::string& report);
    // The body after decompression, prefix included (signature rewritten to "F").
    static bool expand(const std::vector<uint8_t>& movie, std::vector<uint8_t>& expanded, std::string& error);
};

} // namespace tools
