#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage3d::shader::testing {

// A small assembler for test programs, one instruction per line (or separated by ';'):
//   "m44 op, va0, vc0"  "mov ft0.xy, v0.yx"  "tex ft1, v0, fs2 <cube,bias=4,format=2>"
//   "mov vt0, vc[va0.x+4]"
// Registers: va attribute, vc/fc constant, vt/ft temporary, op/oc output, v varying, fs sampler,
// od depth output; intt, lit and addr are the internal types. A short swizzle repeats its last
// letter. Sampler options: cube, dim=, wrap=, mip=, filter=, bias= (eighths), format=, special=.
std::vector<uint8_t> assemble(uint8_t programType, const std::string& text, uint32_t version = 1);
inline std::vector<uint8_t> vertex(const std::string& text, uint32_t version = 1) { return assemble(0, text, version); }
inline std::vector<uint8_t> fragment(const std::string& text, uint32_t version = 1) { return assemble(1, text, version); }

// The line, each followed by a new line, `times` times.
inline std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line + "\n";
    return text;
}

// The tokens back as text in the same syntax, one line each ("\n"-joined); samplers show only
// their number.
std::string disassemble(const std::vector<uint8_t>& code);

} // namespace stage3d::shader::testing
