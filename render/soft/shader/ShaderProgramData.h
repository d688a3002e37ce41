#pragma once

#include "render/soft/shader/ShaderInterpreter.h"

#include <vector>

namespace render {

// A compiled shader as the interpreter takes it: the instruction list and the image descriptor block
// (parameter images and their formats). Shared read-only by the filters, fills and bands that run it.
struct ShaderProgramData {
    std::vector<ShaderInstruction> code;
    ShaderImageDescriptor descriptors[ShaderInterpreter::slots];
};

} // namespace render
