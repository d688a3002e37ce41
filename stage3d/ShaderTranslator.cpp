#include "stage3d/ShaderTranslator.h"

#include "stage3d/GLProgram.h"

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
        target->state = kAppended;
    }
}

void ShaderTranslator::appendBody(int32_t stage, std::string_view text)
{
    if (StageText* target = stageText(stage)) {
        target->body += text;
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

std::string ShaderTranslator::source(int32_t stage) const
{
    const StageText& text = stages_[stage];
    if (text.state == kEmpty)
        return {};
    return text.header + "void main() {\n" + text.body + "}";
}

std::unique_ptr<render::ShaderProgram> ShaderTranslator::compileAndLink()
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
    program->setLocationCaching(true);
    samplers_.clear();
    return program;
}

} // namespace stage3d
