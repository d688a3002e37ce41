#pragma once

#include <memory>

namespace display {

class SObject;
struct ColorTransform;
struct MATRIX;
struct RColor;

// A pixel shader a drawing's shader fill or an object's blend mode "shader" runs. The fill command or
// the object owns it; the software renderer asks it for the fills it paints and the set it blends with.
class ShaderSource {
public:
    virtual ~ShaderSource() = default;
    // inverse maps device pixels to 16.16 shader pixels; transform may be null.
    virtual void paint(RColor& fill, const ColorTransform* transform, const MATRIX& inverse) = 0;
    // The interpreter set (an instance per painting thread), or null when the program was refused.
    virtual void* interpreterSet() const = 0;
    // The same shader for a copy of the drawing on another object.
    virtual std::unique_ptr<ShaderSource> copyFor(SObject* user) const = 0;
};

} // namespace display
