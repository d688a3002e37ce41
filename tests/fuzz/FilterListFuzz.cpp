// Filter lists of placement records: arbitrary bytes read as a list with every kind's own record reader,
// then copied, compared, their bounds grown, and cleared.

#include "display/SwfReader.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/filters/PlayerFilter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    display::SwfReader reader;
    reader.init(data, 0, int32_t(size > 0x100000 ? 0x100000 : size));
    render::FilterList list;
    const int32_t end = list.readFromMovie(reader, render::makeMovieFilter);
    // A bit field read at the very end of the buffer is padded with zero bytes without an error,
    // so a successful list may end up to four bytes past the input, never further.
    if (!reader.error() && end > int32_t(size) + 4)
        __builtin_trap();
    render::FilterList copy;
    copy.assign(list);
    // Equality is left unchecked: a filter whose numbers read as NaN compares unequal to its own clone.
    if (copy.count() != list.count())
        __builtin_trap();
    // Whatever the record's amounts, bounds grow without overflowing.
    const display::SRECT whole{0, 12, 0, 9};
    for (render::PlayerFilter* filter = list.head(); filter; filter = filter->nextFilter) {
        display::SRECT grown;
        filter->growBounds(whole, whole, grown, 20, {});
    }
    list.clear();
    return 0;
}
