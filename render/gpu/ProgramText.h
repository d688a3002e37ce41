#pragma once

#include "render/gpu/ShaderProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

class ShaderCompilerBase;

// The text and bindings of one program as the snippets assemble it, handed to a ShaderCompilerBase
// in one go. Fragment extension directives are kept apart and go first: GLSL ES refuses them after
// any declaration.
class ProgramText
{
public:
    enum Stage : int32_t { kVertex = 0, kFragment = 1 };

    struct SamplerBinding
    {
        uint32_t unit;
        std::string name;
    };

    void appendHeader(Stage stage, std::string_view text) { headers_[stage] += text; }
    void appendBody(Stage stage, std::string_view text) { bodies_[stage] += text; }
    void appendFragmentExtension(std::string_view directive) { fragmentExtensions_ += directive; }
    void bindAttribute(uint32_t index, const char* name) { attributes_.push_back({index, name}); }
    void bindSampler(uint32_t unit, const char* name) { samplers_.push_back({unit, name}); }

    // Extension directives (fragment stage) and declarations.
    std::string header(Stage stage) const;
    const std::string& body(Stage stage) const { return bodies_[stage]; }
    // The stage's whole source: header, "void main() {\n", body, "}".
    std::string source(Stage stage) const;
    const std::vector<AttributeBinding>& attributes() const { return attributes_; }
    const std::vector<SamplerBinding>& samplers() const { return samplers_; }

    // Resets the compiler, gives it the text and bindings, and compiles and links; null on failure.
    std::unique_ptr<ShaderProgram> build(ShaderCompilerBase& compiler) const;

private:
    std::string headers_[2];
    std::string bodies_[2];
    std::string fragmentExtensions_;
    std::vector<AttributeBinding> attributes_;
    std::vector<SamplerBinding> samplers_;
};

} // namespace render
