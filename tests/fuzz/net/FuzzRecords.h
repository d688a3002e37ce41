// Fuzz inputs read as records: a type byte, a length byte and up to that many bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzrecords {

// Each record is a private copy, so the sanitizer sees reads past its end.
template<typename Each> void forEachRecord(const uint8_t* data, size_t size, Each each)
{
    for (size_t at = 0; at + 2 <= size;) {
        uint8_t kind = data[at];
        size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        std::vector<uint8_t> record(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        each(kind, record);
    }
}

} // namespace fuzzrecords
