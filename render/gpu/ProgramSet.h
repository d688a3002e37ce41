#pragma once

#include "render/gpu/ProgramCache.h"
#include "render/gpu/ProgramSnippets.h"

#include <cstdint>

namespace render {

class ProgramText;
class ShaderCompilerBase;
class ShaderProgram;

// The renderer's programs: assembled from snippets on the first request of a key, cached for the
// renderer's life, and made current only when they change.
class ProgramSet
{
public:
    ProgramSet(ShaderCompilerBase& compiler, const ProgramFeatures& features) : compiler_(compiler), features_(features) {}

    // The program of a fill, texture-copy or tinted-mask key (the key's owner is the caller's),
    // built and cached on a miss; null when it cannot be built (nothing is cached then).
    ShaderProgram* program(const ProgramKey& key);
    // A program the caller assembles (filter passes) under its own key: the cached one, else the
    // text built and cached; null when it cannot be built.
    ShaderProgram* program(const ProgramKey& key, const ProgramText& text);
    // Makes the program current unless it already is.
    void use(ShaderProgram* program);
    // After a GL state reset: the next use calls the program's use again.
    void forgetCurrent() { current_ = nullptr; }
    // Deletes every program (their GL objects must be deletable: the context is current).
    void clear();

    const ProgramCache& cache() const { return cache_; }
    const ProgramFeatures& features() const { return features_; }

private:
    ShaderProgram* build(const ProgramKey& key, const ProgramText& text);

    ShaderCompilerBase& compiler_;
    ProgramFeatures features_;
    ProgramCache cache_;
    ShaderProgram* current_ = nullptr;
};

} // namespace render
