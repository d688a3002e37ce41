#include "tests/render/soft/layers/LayerStage.h"

#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/layers/LayerCache.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace displaytest {

namespace {

render::RasterServices servicesAsking(BackgroundRasterizer* rasterizer)
{
    render::RasterServices services;
    services.layerSurfaceAllowed = [](void* data, int32_t width, int32_t height) {
        auto& asked = *static_cast<BackgroundRasterizer*>(data);
        ++asked.surfaceRequests;
        return !asked.surfaceAllowed || asked.surfaceAllowed(width, height);
    };
    services.layerSurfaceData = rasterizer;
    return services;
}

} // namespace

BackgroundRasterizer::BackgroundRasterizer(uint32_t background, bool clearsToTransparent)
    : render::RasterContext(servicesAsking(this)), background(background), clearsToTransparent(clearsToTransparent)
{
}

void BackgroundRasterizer::beginPass(const display::SRECT& bounds)
{
    render::RasterContext::beginPass(bounds);
    setBackground(background, clearsToTransparent, nullptr, 0);
}

LayerStage::LayerStage(const std::vector<uint8_t>& movie, uint32_t background, bool clearsToTransparent)
    : BackgroundRasterizerHolder(background, clearsToTransparent), MovieStage(movie, &rasterizer)
{
    rasterizer.attachTarget(&rasterizer.surface, nullptr, list().pixelScale());
}

std::vector<uint32_t> LayerStage::frame()
{
    list().render();
    std::vector<uint32_t> out;
    out.reserve(200 * 200);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            out.push_back(rasterizer.surface.pixel(x, y));
    return out;
}

// A sprite of shapes whose edges fall between pixels (a large box, and over it a translucent curved
// shape and a rotated box that can move within it), placed at a fraction of a pixel, with a box elsewhere
// that has nothing to do with it.
std::vector<uint8_t> layerMovie(int32_t version)
{
    return describedMovie("version " + std::to_string(version) + "\nstage 200 200\n" + boxShape + R"(shape drop
  fill solid #2080ff
  fill solid #ff8000a0
  use fill0 1
  move 0 0
  curve 300 0 0 300
  curve 0 300 -300 0
  line 0 -600
  use fill0 2
  move 0 0
  curve -250 50 -50 250
  line 300 -250
  line 0 -50
end
sprite group
  place box 1 matrix 4 0 0 4 -400 -100
  place drop 2 at 7 13
  place box 3 matrix 0.7 0.7 -0.7 0.7 900 300
  showframe
end
place group 1 at 1003 1011
place box 2 at 3000 3000
showframe
)");
}

const render::LayerCache* layerCacheOf(display::SObject* object)
{
    return object->layer() ? static_cast<const render::LayerCache*>(object->layer()->surfaces.get()) : nullptr;
}

display::RenderRoot& layerRootOf(display::SObject* object)
{
    if (!object->layer())
        object->set3DLayer(std::make_unique<display::RenderRoot>(object->displayList()));
    return *object->layer();
}

void setScrollRect(display::SObject* object, int32_t x, int32_t y, int32_t width, int32_t height)
{
    display::RenderRoot& root = layerRootOf(object);
    root.options.flags |= display::RenderRoot::ScrollRect;
    root.options.scrollX = x * 20;
    root.options.scrollY = y * 20;
    root.options.scrollWidth = width * 20;
    root.options.scrollHeight = height * 20;
    object->modified(display::SObject::Changed);
}

int32_t pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int32_t apart = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        bool far = false;
        for (int32_t shift = 0; shift < 32; shift += 8)
            far = far || std::abs(int32_t((a[i] >> shift) & 0xff) - int32_t((b[i] >> shift) & 0xff)) > 0x40;
        apart += far;
    }
    return apart;
}

void setFilters(display::SObject* object, std::vector<std::unique_ptr<render::PlayerFilter>> filters)
{
    display::RenderRoot& root = layerRootOf(object);
    auto list = std::make_unique<render::FilterList>();
    for (auto& filter : filters)
        list->append(std::move(filter));
    root.options.flags = list->count() ? root.options.flags | display::RenderRoot::Filters
                                       : root.options.flags & ~display::RenderRoot::Filters;
    root.filters = std::move(list);
    root.filtersChanged = true;
    object->modified(display::SObject::Changed);
}

std::unique_ptr<render::PlayerFilter> yellowGlowFilter()
{
    auto glow = std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::Glow);
    glow->color = 0xFFFFFF00;
    glow->quality = 2;
    glow->strength = 3 * 256;
    return glow;
}

std::unique_ptr<render::PlayerFilter> blurFilter()
{
    auto blur = std::make_unique<render::PlayerBlurFilter>();
    blur->blurX = 6;
    blur->blurY = 3;
    blur->quality = 2;
    return blur;
}

} // namespace displaytest
