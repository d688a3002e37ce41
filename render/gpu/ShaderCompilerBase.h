#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace render {

class ShaderProgram;

// Builds a GPU program from GLSL text: per stage a header (declarations) and a body, which become
// header, "void main() {\n", body, "}". The renderer assembles its programs through this interface;
// the GL back end that implements it sits above the renderer.
class ShaderCompilerBase
{
public:
    enum Stage : int32_t { kVertex = 0, kFragment = 1 };

    virtual ~ShaderCompilerBase() = default;

    // Empties both stages' texts and states.
    virtual void reset() = 0;
    virtual void appendHeader(int32_t stage, std::string_view text) = 0;
    virtual void appendBody(int32_t stage, std::string_view text) = 0;
    // Names longer than 63 characters are cut.
    virtual void bindAttribute(uint32_t index, const char* name) = 0;
    virtual void bindSampler(uint32_t unit, const char* name) = 0;
    // The linked program, current and with its samplers set; null when a stage fails to compile or
    // the link fails. Empties the binding lists.
    virtual std::unique_ptr<ShaderProgram> compileAndLink() = 0;
};

} // namespace render
