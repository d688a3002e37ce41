#include "render/soft/raster/InterpretedShader.h"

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

} // namespace render
