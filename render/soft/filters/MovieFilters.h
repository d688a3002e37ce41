#pragma once

#include <cstdint>
#include <memory>

namespace display {
class SwfReader;
}

namespace render {

class PlayerFilter;

// The filter of a placement record's filter id, reading its record (ids 0 to 7); null for other ids,
// which have no record. The FilterList reader's factory.
std::unique_ptr<PlayerFilter> makeMovieFilter(int32_t id, display::SwfReader& reader);

class FilterList;

// A placement record's filter list read at the reader's position; what the data held before it ended
// early stays in the list.
std::unique_ptr<FilterList> readMovieFilterList(display::SwfReader& reader);

} // namespace render
