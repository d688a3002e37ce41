#include "api/natives/net/HeaderLines.h"

namespace api {

std::vector<std::pair<std::string, std::string>> headerPairs(const std::string& lines)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find("\r\n", at);
        if (end == std::string::npos)
            end = lines.size();
        const std::string line = lines.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            pairs.emplace_back(line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
        }
        at = end + 2;
    }
    return pairs;
}

} // namespace api
