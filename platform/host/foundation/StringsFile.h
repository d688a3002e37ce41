#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::ns {

// Text files as the resource loaders read them, and the ".strings" table format
// (propertyListFromStringsFileFormat).
class StringsFile
{
public:
    // UTF-16 with a byte-order mark (either order) or UTF-8 (a leading mark is skipped) to UTF-8.
    // Unpaired surrogates become U+FFFD. False for an odd-length UTF-16 text.
    static bool decodeText(const std::vector<uint8_t>& bytes, std::string& utf8);

    // `"key" = "value";` entries with C escapes (\n, \t, \", \\, \Uhhhh, octal) and /* */ or //
    // comments; `"key";` maps the key to itself. False with "line N: reason".
    static bool parse(const std::string& text, std::map<std::string, std::string>& table, std::string& error);

    // The whole file decoded and parsed. False with "path: reason" or "path:N: reason".
    // A whole file as UTF-8 text, decoded as decodeText does; false with the reason.
    static bool readText(const std::string& path, std::string& utf8, std::string& error);
    static bool load(const std::string& path, std::map<std::string, std::string>& table, std::string& error);
};

} // namespace platform::ns
