#pragma once

#include "render/gpu/ShaderCompilerBase.h"
#include "render/gpu/ShaderProgram.h"

#include <string>
#include <vector>

namespace stage3d {

// Assembles the GLSL text of a vertex and a fragment stage from headers and bodies, records the
// attribute and sampler bindings, and compiles and links them into a GLProgram. One per program
// build, on the caller's stack.
class ShaderTranslator final : public render::ShaderCompilerBase
{
public:
    static constexpr size_t kMaxBindingName = 63;

    void reset() override;
    void appendHeader(int32_t stage, std::string_view text) override;
    void appendBody(int32_t stage, std::string_view text) override;
    void bindAttribute(uint32_t index, const char* name) override;
    void bindSampler(uint32_t unit, const char* name) override;
    std::unique_ptr<render::ShaderProgram> compileAndLink() override;

    // The source a stage gives: header, "void main() {\n", body, "}"; empty when nothing was appended.
    std::string source(int32_t stage) const;

private:
    enum State : int32_t { kEmpty = 0, kAppended = 2 };

    struct StageText
    {
        State state = kEmpty;
        std::string header;
        std::string body;
    };

    struct SamplerBinding
    {
        uint32_t unit;
        std::string name;
    };

    StageText* stageText(int32_t stage);

    StageText stages_[2];
    std::vector<render::AttributeBinding> attributes_;
    std::vector<SamplerBinding> samplers_;
};

} // namespace stage3d
