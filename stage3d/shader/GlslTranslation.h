#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stage3d::shader {

struct ProgramInfo;

// What the GLSL text depends on besides the program: the GL strings pick the GPU quirks.
struct GlslTarget
{
    const char* vendor = nullptr;
    const char* renderer = nullptr;
    bool splitAlpha = false;
    int32_t glslVersion = 2; // GLSL ES 1.00 (2) or 3.00 (3)
};

// One program's GLSL: declarations, the statements of main, and the names to bind.
struct GlslProgramText
{
    std::string header;
    std::string body;
    std::vector<std::pair<uint32_t, std::string>> attributes; // binding index, name
    std::vector<std::pair<uint32_t, std::string>> samplers;   // texture unit, name
};

// Normalises a validated program and writes its GLSL; fails only when the normaliser does. A
// rewritten program's parse replaces `info`.
bool translateProgram(uint32_t programType, const uint8_t* code, size_t length, ProgramInfo& info,
                      const GlslTarget& target, GlslProgramText& out);

} // namespace stage3d::shader
