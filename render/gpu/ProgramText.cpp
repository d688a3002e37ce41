#include "render/gpu/ProgramText.h"

#include "render/gpu/ShaderCompilerBase.h"

namespace render {

std::string ProgramText::header(Stage stage) const
{
    return stage == kFragment ? fragmentExtensions_ + headers_[stage] : headers_[stage];
}

std::string ProgramText::source(Stage stage) const
{
    return header(stage) + "void main() {\n" + bodies_[stage] + "}";
}

std::unique_ptr<ShaderProgram> ProgramText::build(ShaderCompilerBase& compiler) const
{
    compiler.reset();
    for (Stage stage : {kVertex, kFragment}) {
        compiler.appendHeader(stage, header(stage));
        compiler.appendBody(stage, bodies_[stage]);
    }
    for (const AttributeBinding& attribute : attributes_)
        compiler.bindAttribute(attribute.index, attribute.name.c_str());
    for (const SamplerBinding& sampler : samplers_)
        compiler.bindSampler(sampler.unit, sampler.name.c_str());
    return compiler.compileAndLink();
}

} // namespace render
