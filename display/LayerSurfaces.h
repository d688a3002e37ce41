#pragma once

namespace display {

// What a layer keeps between frames so that it draws again without rendering its subtree: the
// rasterizer's own kind. The display tree only keeps and frees it.
class LayerSurfaces {
public:
    virtual ~LayerSurfaces() = default;
};

} // namespace display
