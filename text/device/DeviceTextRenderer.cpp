#include "text/device/DeviceTextRenderer.h"

#include <algorithm>
#include <vector>

namespace text {

namespace {

// Main thread only, like all drawing.
std::vector<DeviceTextRenderer*>& servingRenderers()
{
    static std::vector<DeviceTextRenderer*> renderers;
    return renderers;
}

} // namespace

DeviceTextRenderer::~DeviceTextRenderer()
{
    serve(nullptr);
}

DeviceTextRenderer* DeviceTextRenderer::serving(const display::IGPURenderInterface* gpu)
{
    if (!gpu)
        return nullptr;
    for (DeviceTextRenderer* renderer : servingRenderers()) {
        if (renderer->served_ == gpu)
            return renderer;
    }
    return nullptr;
}

void DeviceTextRenderer::serve(const display::IGPURenderInterface* gpu)
{
    std::vector<DeviceTextRenderer*>& renderers = servingRenderers();
    std::erase(renderers, this);
    served_ = gpu;
    if (gpu)
        renderers.push_back(this);
}

} // namespace text
