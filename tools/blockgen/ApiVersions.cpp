#include "tools/blockgen/ApiVersions.h"

namespace tools {

std::optional<int> ApiVersions::indexOfNumber(int number) {
    int index = number - kFirstNumber;
    if (index < 0 || index >= kIndexCount) return std::nullopt;
    return index;
}

int ApiVersions::numberOfIndex(int index) { return kFirstNumber + index; }

std::string ApiVersions::markOfIndex(int index) {
    unsigned code = kMarkBase + static_cast<unsigned>(index);
    std::string out;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

} // namespace tools
