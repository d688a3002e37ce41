#pragma once

#include <optional>
#include <span>
#include <string>

namespace tools {

// The one table between the API version numbers that declarations use (660 to 710) and the
// version indexes that blocks carry (0 to 50, as a mark character U+E294 + index at the end of
// a namespace URI). No runtime rule states the mapping; it is number = 660 + index.
//
// Members may also be marked by a version label ([Version("10.1")]): a content format version,
// a player release within one, or an application-runtime label. Each label names the API number
// whose mark content of that version, or of that runtime, is the first to see under the
// runtime's levels (format version 10 reaches level 9, each later one 2 more; runtime 2.0
// reaches level 8).
class ApiVersions {
public:
    static constexpr int kFirstNumber = 660;
    static constexpr int kIndexCount = 51;
    static constexpr unsigned kMarkBase = 0xE294;

    struct Label {
        const char* label;
        int number;
    };

    static std::optional<int> indexOfNumber(int number);
    static int numberOfIndex(int index);
    // The UTF-8 bytes of the mark character for an index.
    static std::string markOfIndex(int index);

    static std::span<const Label> labels();
    static std::optional<int> numberOfLabel(const std::string& label);
    // The label table as blockgen --api-versions prints it: "label number index" per line.
    static std::string printedLabels();
};

} // namespace tools
