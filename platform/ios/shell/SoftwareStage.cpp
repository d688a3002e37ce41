#include "platform/ios/shell/SoftwareStage.h"

#include "display/DisplayList.h"
#include "player/core/CorePlayer.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterServices.h"

namespace platform {

SoftwareStage::Rasterizer::Rasterizer() : render::RasterContext(render::RasterServices{}) {}

void SoftwareStage::Rasterizer::beginPass(const display::SRECT& bounds)
{
    render::RasterServices wanted;
    if (player) {
        player->applyRasterServices(wanted);
        wanted.useWorkerThreads = wanted.useWorkerThreads && workerThreads;
    }
    const render::RasterServices& now = services();
    if (wanted.jobPool != now.jobPool || wanted.useWorkerThreads != now.useWorkerThreads ||
        wanted.processorCount != now.processorCount || wanted.contentVersion != now.contentVersion)
        setServices(wanted);
    render::RasterContext::beginPass(bounds);
    // Without a background the area is cleared, so nothing of the last frame shows through.
    const bool none = !list || list->backgroundColor == display::DisplayList::noBackground || stage3DUnder || videoUnder;
    setBackground(none ? 0 : list->backgroundColor, none, nullptr, 0);
}

SoftwareStage::SoftwareStage(int32_t width, int32_t height) : surface_(render::FormatAlpha32, width, height) {}

void SoftwareStage::attach(display::DisplayList& list)
{
    rasterizer_.list = &list;
    rasterizer_.attachTarget(&surface_, nullptr, list.pixelScale());
    list.rasterizer = &rasterizer_;
    list.renderRoot()->setTarget(this);
    // The first render draws the whole stage.
    list.renderRoot()->invalidateRect(list.renderRoot()->stageRect, true);
}

void SoftwareStage::setStage3DUnder(bool under)
{
    setUnder(rasterizer_.stage3DUnder, under);
}

void SoftwareStage::setVideoUnder(bool under)
{
    setUnder(rasterizer_.videoUnder, under);
}

void SoftwareStage::setUnder(bool& flag, bool under)
{
    if (flag == under)
        return;
    flag = under;
    if (display::DisplayList* list = rasterizer_.list)
        list->renderRoot()->invalidateRect(list->renderRoot()->stageRect, true);
}

void SoftwareStage::resize(int32_t width, int32_t height)
{
    surface_ = render::BitmapSurface(render::FormatAlpha32, width, height);
    if (rasterizer_.list)
        attach(*rasterizer_.list);
}

} // namespace platform
