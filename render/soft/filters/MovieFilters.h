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

} // namespace render
