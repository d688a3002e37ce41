#pragma once

#include "render/gpu/ShaderCompilerBase.h"
#include "render/gpu/ShaderProgram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stage3d {

class GLProgram;

namespace shader {
struct ProgramInfo;
}

// Assembles the GLSL text of a vertex and a fragment stage from headers and bodies, or translates
// it from a validated byte-code program, records the attribute and sampler bindings, and compiles
// and links them into a GLProgram. One per program build, on the caller's stack.
class ShaderTranslator final : public render::ShaderCompilerBase
{
public:
    static constexpr size_t kMaxBindingName = 63;

    void reset() override;
    void appendHeader(int32_t stage, std::string_view text) override;
    void appendBody(int32_t stage, std::string_view text) override;
    void bindAttribute(uint32_t index, const char* name) override;
    void bindSampler(uint32_t unit, const char* name) override;
    // A program built from translated text does without the location cache.
    std::unique_ptr<render::ShaderProgram> compileAndLink() override;
    // The same for Stage3D's own programs, which draw through the program's constant table.
    std::unique_ptr<GLProgram> compileAndLinkProgram();

    // Translates a validated program (type 0 vertex, 1 fragment) into that stage's GLSL ES text
    // (glslVersion 2 or 3) and binds its attributes and samplers; the GL strings choose the GPU
    // quirks. False only when the normaliser fails; a rewritten program's parse replaces `info`.
    bool translate(int32_t stage, const uint8_t* code, size_t length, shader::ProgramInfo& info, const char* vendor,
                   const char* renderer, bool splitAlpha, int32_t glslVersion);
    // GLSL ES 1.00 without quirks or split samplers.
    bool translateBasic(int32_t stage, const uint8_t* code, size_t length, shader::ProgramInfo& info);
    // Recorded only; the translation names its constants itself.
    void bindConstant(int32_t stage, uint32_t index, const char* name);

    // The source a stage gives: header, "void main() {\n", body, "}"; empty when nothing was appended.
    std::string source(int32_t stage) const;

private:
    enum State : int32_t { kEmpty = 0, kAppended = 2, kTranslated = 3 };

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

    struct ConstantBinding
    {
        uint32_t index;
        std::string name;
    };

    StageText* stageText(int32_t stage);

    StageText stages_[2];
    std::vector<render::AttributeBinding> attributes_;
    std::vector<SamplerBinding> samplers_;
    std::vector<ConstantBinding> constants_[2];
};

} // namespace stage3d
