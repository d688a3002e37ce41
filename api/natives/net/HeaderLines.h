#pragma once

#include <string>
#include <utility>
#include <vector>

namespace api {

// The "Name: value\r\n" lines of a request as name and value pairs; a line without ':' is skipped.
std::vector<std::pair<std::string, std::string>> headerPairs(const std::string& lines);

} // namespace api
