#include "render/soft/raster/InterpretedShader.h"

#include "render/soft/raster/ShaderFill.h"
#include "render/soft/shader/ShaderInterpreter.h"
#include "render/soft/shader/ShaderProgramData.h"

namespace render {

InterpretedShader::InterpretedShader(std::shared_ptr<const ShaderProgramData> program) : program_(std::move(program))
{
    if (program_)
        set_ = ShaderInterpreter::createSet(program_->code.data(), int32_t(program_->code.size()), program_->descriptors, true);
}

InterpretedShader::~InterpretedShader()
{
    ShaderInterpreter::destroySet(set_);
}

void InterpretedShader::paint(display::RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse)
{
    if (set_)
        setShaderFill(fill, transform, inverse, set_);
}

std::unique_ptr<display::ShaderSource> InterpretedShader::copyFor(display::SObject*) const
{
    return std::make_unique<InterpretedShader>(program_);
}

} // namespace render
