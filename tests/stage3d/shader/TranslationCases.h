#pragma once

#include "stage3d/shader/GlslTranslation.h"

#include <string>
#include <vector>

namespace stage3d::shader::testing {

// A program pair and the GPU it is translated for.
struct TranslationCase
{
    const char* name;
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> fragment;
    GlslTarget target;
};

// The golden pairs: each is kept as goldens/<name>.vert and .frag.
const std::vector<TranslationCase>& goldenCases();
// Programs that cover every opcode the translator writes, each on GLSL ES 1.00 and 3.00.
const std::vector<TranslationCase>& tableCases();

struct TranslatedPair
{
    bool ok = false;
    std::string vertex;
    std::string fragment;
    GlslProgramText vertexText;
    GlslProgramText fragmentText;
};

// Both programs translated and joined as the builder joins them: header, main, body, "}".
TranslatedPair translatePair(const TranslationCase& pair);

} // namespace stage3d::shader::testing
