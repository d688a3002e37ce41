#pragma once

namespace display {
class DisplayList;
class DisplayTree;
class Rasterizer;
struct MATRIX;
struct RColor;
struct REdge;
struct SRECT;
}

namespace text {

// The software rasterizer's side of the display object that shows a text field: its raster
// context, edge lists and solid fills. The device strokes underlines and borders and fills
// rectangles into them; the object adds them to its pass. It outlives the field's device, whose
// strokers keep its edge lists.
class DeviceRaster
{
public:
    virtual ~DeviceRaster() = default;

    // The raster context the object is drawn by (its stroker and fill preparation).
    virtual display::Rasterizer& rasterizer() = 0;
    virtual display::DisplayTree* player() = 0;
    virtual display::DisplayList* displayList() = 0;
    // Twips of the field to the rasterizer's device units.
    virtual const display::MATRIX& deviceMatrix() const = 0;
    // The field's edges, and the owner object's (where the engine's own strokes go).
    virtual display::REdge*& fieldEdges() = 0;
    virtual display::REdge*& objectEdges() = 0;
    // The field's fills, which every edge list above draws with.
    virtual display::RColor*& fills() = 0;
    // The owner object is not drawn (SObject::noDrawFlag): no fill is made for it.
    virtual bool noDraw() const = 0;
    // What the field draws is clipped to the rectangle (device units); a later clip replaces it.
    virtual void clipTo(const display::SRECT& rect) = 0;
};

} // namespace text
