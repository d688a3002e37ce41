#include "render/gpu/ProgramSet.h"

#include "render/gpu/ProgramText.h"
#include "render/gpu/ShaderProgram.h"

namespace render {

ShaderProgram* ProgramSet::program(const ProgramKey& key)
{
    if (ShaderProgram* cached = cache_.find(key))
        return cached;
    ProgramText text;
    switch (key.kind) {
    case ProgramKey::kSolidFill:
    case ProgramKey::kBitmapFill:
    case ProgramKey::kGradientFill:
        text = fillProgramText(key, features_);
        break;
    case ProgramKey::kTextureCopy:
    case ProgramKey::kTextureCopyWithOffsets:
        text = textureCopyProgramText(key, features_);
        break;
    case ProgramKey::kTintedMask:
        text = tintedMaskProgramText(key, features_);
        break;
    default:
        return nullptr;
    }
    return build(key, text);
}

ShaderProgram* ProgramSet::program(const ProgramKey& key, const ProgramText& text)
{
    if (ShaderProgram* cached = cache_.find(key))
        return cached;
    return build(key, text);
}

ShaderProgram* ProgramSet::build(const ProgramKey& key, const ProgramText& text)
{
    std::unique_ptr<ShaderProgram> built = text.build(compiler_);
    // Building leaves the new program in use: the next comparison must not skip use.
    current_ = nullptr;
    if (!built)
        return nullptr;
    return cache_.insert(std::move(built), key);
}

void ProgramSet::use(ShaderProgram* program)
{
    if (program == current_)
        return;
    program->use();
    current_ = program;
}

void ProgramSet::clear()
{
    cache_.clear();
    current_ = nullptr;
}

} // namespace render
