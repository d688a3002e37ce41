#pragma once

namespace display {

// The pixel shader an object's blend mode "shader" runs. The object owns it; the software renderer
// blends the object's group with its interpreter set.
class ShaderSource {
public:
    virtual ~ShaderSource() = default;
    // The interpreter set (an instance per painting thread), or null when the program was refused.
    virtual void* interpreterSet() const = 0;
};

} // namespace display
