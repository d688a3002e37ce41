#pragma once

#include "display/bitmap/ShaderSource.h"

#include <memory>

namespace render {

class ShaderInterpreter;
struct ShaderProgramData;

// A script shader as the software renderer runs it for a drawing's fill or an object's blend: the
// program and its interpreter set (one instance per painting thread).
class InterpretedShader final : public display::ShaderSource {
 public:
    explicit InterpretedShader(std::shared_ptr<const ShaderProgramData> program);
    ~InterpretedShader() override;
    InterpretedShader(const InterpretedShader&) = delete;
    InterpretedShader& operator=(const InterpretedShader&) = delete;

    // Without a set (a program the interpreter refuses) the fill keeps the colour it has.
    void paint(display::RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse) override;
    void* interpreterSet() const override { return set_; }
    std::unique_ptr<display::ShaderSource> copyFor(display::SObject* user) const override;

 private:
    std::shared_ptr<const ShaderProgramData> program_;
    ShaderInterpreter* set_ = nullptr;
};

} // namespace render
