#pragma once

namespace display {
class Layer3DContent;
class SObject;
struct RenderTransform;
} // namespace display

namespace render {

class GLRenderer;

// An object with a 3-D transform on the GPU: its subtree is rendered flat into a layer of its own,
// which is then drawn over the projected outline of its content through a projective mapping.
class Layer3D
{
public:
    // Draws object's 3-D layer; false when the renderer cannot (the content then draws flat).
    static bool draw(GLRenderer& renderer, display::SObject& object, const display::RenderTransform& rt,
                     display::Layer3DContent& content);
};

} // namespace render
