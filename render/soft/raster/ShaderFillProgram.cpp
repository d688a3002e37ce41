#include "render/soft/raster/ShaderFillProgram.h"

#include "render/soft/raster/ShaderFill.h"
#include "render/soft/shader/ShaderInterpreter.h"
#include "render/soft/shader/ShaderProgramData.h"

namespace render {

ShaderFillProgram::ShaderFillProgram(std::shared_ptr<const ShaderProgramData> program) : program_(std::move(program))
{
    if (program_)
        set_ = ShaderInterpreter::createSet(program_->code.data(), int32_t(program_->code.size()), program_->descriptors, true);
}

ShaderFillProgram::~ShaderFillProgram()
{
    ShaderInterpreter::destroySet(set_);
}

void ShaderFillProgram::paint(display::RColor& fill, const display::ColorTransform* transform, const display::MATRIX& inverse)
{
    if (set_)
        setShaderFill(fill, transform, inverse, set_);
}

std::unique_ptr<display::ShaderFillSource> ShaderFillProgram::copyFor(display::SObject*) const
{
    return std::make_unique<ShaderFillProgram>(program_);
}

} // namespace render
