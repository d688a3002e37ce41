#pragma once

#include <memory>

namespace display {

class SObject;
struct ColorTransform;
struct MATRIX;
struct RColor;

// The pixel shader a shader fill of a drawing runs. The fill command owns it; the software renderer
// asks it to make each drawn fill paint the shader.
class ShaderFillSource {
public:
    virtual ~ShaderFillSource() = default;
    // inverse maps device pixels to 16.16 shader pixels; transform may be null.
    virtual void paint(RColor& fill, const ColorTransform* transform, const MATRIX& inverse) = 0;
    // The same shader for a copy of the drawing on another object.
    virtual std::unique_ptr<ShaderFillSource> copyFor(SObject* user) const = 0;
};

} // namespace display
