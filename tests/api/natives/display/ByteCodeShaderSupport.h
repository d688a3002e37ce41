#pragma once

#include "api/natives/display/PlatformShaderSupport.h"

namespace api::testing {

// A platform shader support that reads the tests' own byte code (render::shadertest::ShaderByteCode),
// so that scripts can run shader jobs, shader filters and blend shaders: the data publishes a
// ShaderParameter for each parameter (its value the defaults) and a ShaderInput for each input, and the
// program loads the parameters' values and copies the inputs' images.
class ByteCodeShaderSupport final : public PlatformShaderSupport {
public:
    void prepare(ShaderDataObject& data) override;
    // ArgumentError 2004 for an input without a value, or whose ByteArray or Vector holds fewer than
    // width × height × channels numbers.
    std::shared_ptr<const render::ShaderProgramData> program(ShaderDataObject& data, int32_t firstInput, bool fast) override;
};

} // namespace api::testing
