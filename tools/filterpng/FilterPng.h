#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {
class BitmapSurface;
}

namespace filterpng {

// The bytes of a filter list written in hexadecimal (spaces and colons ignored); false when malformed.
bool parseHex(const std::string& text, std::vector<uint8_t>& out);
// A PNG file as a premultiplied surface; null when it cannot be read.
std::unique_ptr<render::BitmapSurface> readPng(const std::string& path);
// Runs a placement record's filter list (count byte, then id and record per filter) over the image, each
// filter on a surface grown to its bounds; false with a message when the list or a filter fails.
bool applyFilterList(std::unique_ptr<render::BitmapSurface>& image, const std::vector<uint8_t>& record,
                     std::string& error);

} // namespace filterpng
