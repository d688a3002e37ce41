#pragma once

#include <cstdint>
#include <string_view>

namespace net {

// Character-set names as scripts give them (iso-8859-1, Shift_JIS, utf-8 ...) and their Windows
// code pages. One table per process, made on first use and only read afterwards.
class CharsetTable {
public:
    static const CharsetTable& instance();

    // The code page of a UTF-8 name, its ASCII letters in either case; -1 for an unlisted name.
    int32_t codePageOf(std::string_view name) const;
    // One of the code page's names (the first listed), or null.
    const char* nameOf(int32_t codePage) const;

private:
    CharsetTable() = default;
};

} // namespace net
