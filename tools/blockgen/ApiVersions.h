#pragma once

#include <optional>
#include <string>

namespace tools {

// The one table between the API version numbers that declarations use (660 to 710) and the
// version indexes that blocks carry (0 to 50, as a mark character U+E294 + index at the end of
// a namespace URI). No runtime rule states the mapping; it is number = 660 + index.
class ApiVersions {
public:
    static constexpr int kFirstNumber = 660;
    static constexpr int kIndexCount = 51;
    static constexpr unsigned kMarkBase = 0xE294;

    static std::optional<int> indexOfNumber(int number);
    static int numberOfIndex(int index);
    // The UTF-8 bytes of the mark character for an index.
    static std::string markOfIndex(int index);
};

} // namespace tools
