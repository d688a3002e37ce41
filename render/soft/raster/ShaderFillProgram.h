#pragma once

#include "display/bitmap/ShaderFillSource.h"

#include <memory>

namespace render {

class ShaderInterpreter;
struct ShaderProgramData;

// A script drawing's shader fill: the program it runs and the interpreter set (one instance per
// painting thread) its fills paint with.
class ShaderFillProgram final : public display::ShaderFillSource {
 public:
    explicit ShaderFillProgram(std::shared_ptr<const ShaderProgramData> program);
    ~ShaderFillProgram() override;
    ShaderFillProgram(const ShaderFillProgram&) = delete;
    ShaderFillProgram& operator=(const ShaderFillProgram&) = delete;

    // Without a set (a program the interpreter refuses) the fill keeps the colour it has.
    void paint(display::RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse) override;
    std::unique_ptr<display::ShaderFillSource> copyFor(display::SObject* user) const override;

 private:
    std::shared_ptr<const ShaderProgramData> program_;
    ShaderInterpreter* set_ = nullptr;
};

} // namespace render
