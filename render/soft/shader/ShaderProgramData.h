#pragma once

#include "render/soft/shader/ShaderInterpreter.h"

#include <cstdint>
#include <vector>

namespace render {

// A compiled shader as the interpreter takes it: the instruction list and the image descriptor block
// (parameter images and their formats). Shared read-only by the filters, fills and bands that run it.
struct ShaderProgramData {
    std::vector<ShaderInstruction> code;
    ShaderImageDescriptor descriptors[ShaderInterpreter::slots];
    // Channels the program writes per pixel.
    int32_t outputChannels = 4;
    // Copies of the input images the descriptors point into, so that a program running on other threads
    // never reads pixels a script is changing.
    std::vector<std::vector<uint8_t>> images;
};

} // namespace render
