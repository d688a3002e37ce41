#pragma once

#include "display/Geometry.h"
#include "display/render/RenderTransform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {
class Layer3DContent;
class SObject;
} // namespace display

namespace render {

class GLRenderer;
class OffscreenTarget;

// An object with a 3-D transform on the GPU: its subtree is rendered flat into a layer of its own,
// which is then drawn over the projected outline of its content through a projective mapping.
// A 3-D object inside the subtree is not flattened into its plane: it is a layer of its own, drawn
// after it.
class Layer3D
{
public:
    enum PrepareFlags : uint32_t {
        // The layer's content goes to a target its 3-D children are drawn over in perspective.
        kInto3DTarget = 1,
    };
    // The layers' frames in the target are whole blocks of this many pixels.
    static constexpr int32_t kFrameAlignment = 8;
    // Each 3-D child holds a target of the screen's size until its top layer is drawn: past this
    // many, further ones are drawn flat in their parent's plane.
    static constexpr int32_t kMaxHeldChildren = 16;

    Layer3D();
    ~Layer3D();
    Layer3D(const Layer3D&) = delete;
    Layer3D& operator=(const Layer3D&) = delete;

    // Before the content is drawn: frame grows outwards to whole multiples of alignment (a power of
    // two; below 1 counts as 1); with kInto3DTarget the 3-D layers met inside the content are kept
    // to be drawn, each through its own projection, over this one.
    void prepare(int32_t alignment, display::SRECT& frame, uint32_t flags);

    // Draws object's 3-D layer; false when the renderer cannot (the content then draws flat).
    static bool draw(GLRenderer& renderer, display::SObject& object, const display::RenderTransform& rt,
                     display::Layer3DContent& content);

private:
    // A finished 3-D child waiting to be drawn over its parent layer, with its state on that
    // layer's target.
    struct Child;

    std::vector<std::unique_ptr<Child>> children_;
    bool collectsChildren_ = false;
    // The outermost layer, which draws all the children, and how many it holds (kept there).
    Layer3D* top_ = this;
    int32_t heldChildren_ = 0;
    // The stage's device point at the corner of the target the layer is drawn on.
    display::SPOINT origin_;
    // The colour transform and blend layers the layer is drawn with on the target it lands on.
    display::RenderTransform state_;
};

} // namespace render
