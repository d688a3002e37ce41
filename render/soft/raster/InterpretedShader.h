#pragma once

#include "display/bitmap/ShaderSource.h"

#include <memory>

namespace render {

class ShaderInterpreter;
struct ShaderProgramData;

// A script shader as the software renderer runs it for an object's blend: the program and its
// interpreter set (one instance per painting thread).
class InterpretedShader final : public display::ShaderSource {
 public:
    explicit InterpretedShader(std::shared_ptr<const ShaderProgramData> program);
    ~InterpretedShader() override;
    InterpretedShader(const InterpretedShader&) = delete;
    InterpretedShader& operator=(const InterpretedShader&) = delete;

    void* interpreterSet() const override { return set_; }

 private:
    std::shared_ptr<const ShaderProgramData> program_;
    ShaderInterpreter* set_ = nullptr;
};

} // namespace render
