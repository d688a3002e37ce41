#pragma once

#include <cstdint>
#include <string>

namespace id3dump {

// One line per item: "header <major> <tag size>" (or "header <-1 | 0>" for no tag or a truncated
// one), "frame <id> <text>" per text frame in tag order, then "v1 <field> <text>" per version 1
// field. Line feeds and backslashes in texts are written as \n and \\.
std::string dumpId3(const std::uint8_t* data, std::int64_t length);

}  // namespace id3dump
