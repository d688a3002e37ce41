// Filter lists of placement records: arbitrary bytes read as a list with every kind's own record reader,
// then copied, their bounds grown, each filter run over a small image into a surface of its grown size,
// and cleared.

#include "display/SwfReader.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/raster/BitmapSurface.h"

#include <cstddef>
#include <cstdint>

namespace {

// Wide blurs grow a few pixels into thousands, and a list may hold many passes of them; beyond this
// the run only costs time.
constexpr int64_t maxFilteredPixels = 1 << 15;

void runOverSmallImage(render::PlayerFilter& filter, render::BitmapSurface& image)
{
    const display::SRECT bounds{0, image.width(), 0, image.height()};
    display::SRECT grown;
    filter.growBounds(bounds, bounds, grown, 1, {});
    const int64_t pixels = int64_t(render::rectWidth(grown)) * render::rectHeight(grown);
    if (pixels <= 0 || pixels > maxFilteredPixels)
        return;
    auto output = render::makeWorkSurface(2, render::rectWidth(grown), render::rectHeight(grown));
    if (!output)
        return;
    filter.apply(&image, bounds, output.get(), filter.destinationIn(bounds, grown), bounds, {}, nullptr);
}

} // namespace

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
    // A premultiplied image with opaque, translucent and empty pixels.
    render::BitmapSurface image(2, 5, 4);
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            const uint32_t alpha = uint32_t((x * 5 + y * 3) * 19) & 0xFF;
            image.setPixel(x, y, alpha << 24 | (alpha / 2) << 16 | (alpha / 3) << 8 | alpha);
        }
    for (render::PlayerFilter* filter = list.head(); filter; filter = filter->nextFilter)
        runOverSmallImage(*filter, image);
    list.clear();
    return 0;
}
