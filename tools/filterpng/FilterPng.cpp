#include "tools/filterpng/FilterPng.h"

#include "codecs/MemoryBitmap.h"
#include "codecs/PlayerRules.h"
#include "codecs/png/PngDecoder.h"
#include "display/Geometry.h"
#include "display/SwfReader.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/MovieFilters.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/raster/BitmapSurface.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace filterpng {

using display::SRECT;
using render::BitmapSurface;
using render::PlayerFilter;

bool parseHex(const std::string& text, std::vector<uint8_t>& out)
{
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':')
            digits += c;
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const std::string pair = digits.substr(i, 2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2)
            return false;
        out.push_back(uint8_t(value));
    }
    return true;
}

std::unique_ptr<BitmapSurface> readPng(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    codecs::MemoryBitmap bitmap;
    const codecs::PlayerRules rules(13);
    codecs::PngDecoder decoder(bytes.data(), int32_t(bytes.size()), &bitmap, rules);
    if (bytes.empty() || !decoder.readHeader() || !decoder.decode())
        return nullptr;
    auto surface = render::makeWorkSurface(2, bitmap.width(), bitmap.height());
    if (!surface)
        return nullptr;
    bitmap.lockBits(false);
    const bool indexed = bitmap.pixelFormat() == codecs::PixelFormat::Indexed8;
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            const uint32_t argb = bitmap.argb(x, y);
            surface->setPixel(x, y, indexed ? display::scalePixelByAlpha(argb | 0xFF000000, argb >> 24) : argb);
        }
    bitmap.unlockBits();
    return surface;
}

bool applyFilterList(std::unique_ptr<BitmapSurface>& image, const std::vector<uint8_t>& record, std::string& error)
{
    display::SwfReader reader;
    reader.init(record.data(), 0, int32_t(record.size()));
    render::FilterList filters;
    filters.readFromMovie(reader, render::makeMovieFilter);
    if (reader.error()) {
        error = "the filter list ends early";
        return false;
    }
    for (PlayerFilter* filter = filters.head(); filter; filter = filter->nextFilter) {
        const SRECT bounds{0, image->width(), 0, image->height()};
        SRECT grown;
        filter->growBounds(bounds, bounds, grown, 1, {});
        std::unique_ptr<BitmapSurface> next =
            render::makeWorkSurface(2, render::rectWidth(grown), render::rectHeight(grown));
        if (!next ||
            !filter->apply(image.get(), bounds, next.get(), filter->destinationIn(bounds, grown), bounds, {}, nullptr)) {
            error = std::string("the filter ") + filter->scriptClassName() + " failed";
            return false;
        }
        image = std::move(next);
    }
    return true;
}

} // namespace filterpng
