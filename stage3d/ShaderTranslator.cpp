#include "stage3d/ShaderTranslator.h"

#include "stage3d/GLProgram.h"
#include "stage3d/shader/GlslTranslation.h"

namespace stage3d {

namespace {

std::string bindingName(const char* name)
{
    return std::string(name).substr(0, ShaderTranslator::kMaxBindingName);
}

} // namespace

ShaderTranslator::StageText* ShaderTranslator::stageText(int32_t stage)
{
    return stage == kVertex || stage == kFragment ? &stages_[stage] : nullptr;
}

void ShaderTranslator::reset()
{
    for (StageText& stage : stages_)
        stage = StageText();
}

void ShaderTranslator::appendHeader(int32_t stage, std::string_view text)
{
    if (StageText* target = stageText(stage)) {
        target->header += text;
        if (target->state == kEmpty)
            target->state = kAppended;
    }
}

void ShaderTranslator::appendBody(int32_t stage, std::string_view text)
{
    if (StageText* target = stageText(stage)) {
        target->body += text;
        if (target->state == kEmpty)
            target->state = kAppended;
    }
}

void ShaderTranslator::bindAttribute(uint32_t index, const char* name)
{
    attributes_.push_back({index, bindingName(name)});
}

void ShaderTranslator::bindSampler(uint32_t unit, const char* name)
{
    samplers_.push_back({unit, bindingName(name)});
}

void ShaderTranslator::bindConstant(int32_t stage, uint32_t index, const char* name)
{
    if (stage == kVertex || stage == kFragment)
        constants_[stage].push_back({index, bindingName(name)});
}

bool ShaderTranslator::translate(int32_t stage, const uint8_t* code, size_t length, shader::ProgramInfo& info,
                                 const char* vendor, const char* renderer, bool splitAlpha, int32_t glslVersion)
{
    StageText* target = stageText(stage);
    if (!target)
        return false;
    shader::GlslTarget gpu;
    gpu.vendor = vendor;
    gpu.renderer = renderer;
    gpu.splitAlpha = splitAlpha;
    gpu.glslVersion = glslVersion;
    shader::GlslProgramText text;
    if (!shader::translateProgram(uint32_t(stage), code, length, info, gpu, text))
        return false;
    target->header += text.header;
    target->body += text.body;
    target->state = kTranslated;
    for (const auto& [index, name] : text.attributes)
        attributes_.push_back({index, name});
    for (const auto& [unit, name] : text.samplers)
        samplers_.push_back({unit, name});
    return true;
}

bool ShaderTranslator::translateBasic(int32_t stage, const uint8_t* code, size_t length, shader::ProgramInfo& info)
{
    return translate(stage, code, length, info, nullptr, nullptr, false, 2);
}

std::string ShaderTranslator::source(int32_t stage) const
{
    const StageText& text = stages_[stage];
    if (text.state == kEmpty)
        return {};
    return text.header + "void main() {\n" + text.body + "}";
}

std::unique_ptr<render::ShaderProgram> ShaderTranslator::compileAndLink()
{
    return compileAndLinkProgram();
}

std::unique_ptr<GLProgram> ShaderTranslator::compileAndLinkProgram()
{
    auto program = std::make_unique<GLProgram>(source(kVertex), source(kFragment));
    if (stages_[kVertex].state == kEmpty && stages_[kFragment].state == kEmpty)
        return program;
    const bool linked = program->link(attributes_);
    attributes_.clear();
    if (!linked) {
        samplers_.clear();
        return nullptr;
    }
    program->use();
    // The binding names die with the list: their addresses must not stay in the location cache.
    program->setLocationCaching(false);
    for (const SamplerBinding& sampler : samplers_)
        program->setUniform1i(sampler.name.c_str(), int32_t(sampler.unit));
    const bool translated = stages_[kVertex].state == kTranslated || stages_[kFragment].state == kTranslated;
    program->setLocationCaching(!translated);
    samplers_.clear();
    if (translated)
        program->buildConstantLocations();
    return program;
}

} // namespace stage3d
