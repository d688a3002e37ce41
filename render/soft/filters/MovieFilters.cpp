#include "render/soft/filters/MovieFilters.h"

#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"

namespace render {

std::unique_ptr<PlayerFilter> makeMovieFilter(int32_t id, display::SwfReader& reader)
{
    switch (id) {
    case 0: return std::make_unique<ShadowFamilyFilter>(PlayerFilter::DropShadow, reader);
    case 1: return std::make_unique<PlayerBlurFilter>(reader);
    case 2: return std::make_unique<ShadowFamilyFilter>(PlayerFilter::Glow, reader);
    case 3: return std::make_unique<ShadowFamilyFilter>(PlayerFilter::Bevel, reader);
    case 4: return std::make_unique<PlayerGradientFilter>(false, reader);
    case 5: return std::make_unique<PlayerConvolutionFilter>(reader);
    case 6: return std::make_unique<PlayerColorMatrixFilter>(reader);
    case 7: return std::make_unique<PlayerGradientFilter>(true, reader);
    default: return nullptr;
    }
}

std::unique_ptr<FilterList> readMovieFilterList(display::SwfReader& reader)
{
    auto list = std::make_unique<FilterList>();
    list->readFromMovie(reader, makeMovieFilter);
    return list;
}

} // namespace render
