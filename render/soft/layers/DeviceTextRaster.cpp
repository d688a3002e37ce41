#include "render/soft/layers/DeviceTextRaster.h"

#include "display/render/EdgeBuilder.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

DeviceTextRaster::DeviceTextRaster(RasterContext& context, display::DisplayTree* player,
                                   display::DisplayList* displayList, const display::MATRIX& deviceMatrix)
    : context_(context), player_(player), displayList_(displayList), deviceMatrix_(deviceMatrix)
{
}

DeviceTextRaster::~DeviceTextRaster()
{
    REdge::deleteList(fieldEdges_);
    REdge::deleteList(objectEdges_);
    REdge::deleteList(clipEdges_);
    RColor::deleteList(fills_);
    RColor::deleteList(clip_);
}

display::Rasterizer& DeviceTextRaster::rasterizer()
{
    return context_;
}

void DeviceTextRaster::clipTo(const display::SRECT& rect)
{
    REdge::deleteList(clipEdges_);
    clipEdges_ = nullptr;
    RColor::deleteList(clip_);
    clip_ = nullptr;
    if (rect.isEmpty())
        return;
    display::EdgeBuilder builder(player_, displayList_, &clipEdges_);
    builder.fill0 = RColor::newClip(clip_);
    builder.fillRule = display::ruleEvenOdd;
    const display::SPOINT corners[4] = {{rect.xmin, rect.ymin}, {rect.xmax, rect.ymin}, {rect.xmax, rect.ymax},
                                        {rect.xmin, rect.ymax}};
    builder.addPolygon(corners, 4);
}

void DeviceTextRaster::addToPass()
{
    if (clip_)
        context_.addColors(clipEdges_, clip_, nullptr, nullptr);
    context_.addColors(fieldEdges_, fills_, clip_, nullptr);
    context_.addColors(objectEdges_, nullptr, clip_, nullptr);
}

} // namespace render
