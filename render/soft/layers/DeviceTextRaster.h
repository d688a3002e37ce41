#pragma once

#include "display/Geometry.h"
#include "text/device/DeviceRaster.h"

namespace display {
class DisplayList;
class DisplayTree;
struct RColor;
struct REdge;
}

namespace render {

class RasterContext;

// The software side of a text field's display object: the edges the field's device strokes and
// fills into (the field's and the object's own), the solid fills they draw with, and the clip of
// the field's drawing. The object adds them to its raster context's pass once the device is done.
class DeviceTextRaster final : public text::DeviceRaster {
 public:
    DeviceTextRaster(RasterContext& context, display::DisplayTree* player, display::DisplayList* displayList,
                     const display::MATRIX& deviceMatrix);
    // Frees the edges and fills.
    ~DeviceTextRaster() override;
    DeviceTextRaster(const DeviceTextRaster&) = delete;
    DeviceTextRaster& operator=(const DeviceTextRaster&) = delete;

    display::Rasterizer& rasterizer() override;
    display::DisplayTree* player() override { return player_; }
    display::DisplayList* displayList() override { return displayList_; }
    const display::MATRIX& deviceMatrix() const override { return deviceMatrix_; }
    display::REdge*& fieldEdges() override { return fieldEdges_; }
    display::REdge*& objectEdges() override { return objectEdges_; }
    display::RColor*& fills() override { return fills_; }
    bool noDraw() const override { return noDraw_; }
    void setNoDraw(bool noDraw) { noDraw_ = noDraw; }
    // Replaces the clip: a coverage-only fill over the rectangle.
    void clipTo(const display::SRECT& rect) override;

    // The clip, then the object's and the field's edges inside it.
    void addToPass();

 private:
    RasterContext& context_;
    display::DisplayTree* player_;
    display::DisplayList* displayList_;
    display::MATRIX deviceMatrix_;
    display::REdge* fieldEdges_ = nullptr;
    display::REdge* objectEdges_ = nullptr;
    display::RColor* fills_ = nullptr;
    display::REdge* clipEdges_ = nullptr;
    display::RColor* clip_ = nullptr;
    bool noDraw_ = false;
};

} // namespace render
