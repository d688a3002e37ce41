#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools {

struct DeclToken;

// The constants an assembled body names, interned in the block's pools.
struct AsmPools {
    std::function<uint32_t(const std::string&)> string;
    // The multiname of a public name.
    std::function<uint32_t(const std::string&)> publicName;
    std::function<uint32_t(int32_t)> integer;
    std::function<uint32_t(double)> number;
};

// Byte-code bodies for test blocks: "= asm(maxStack, localCount, maxScope) { ... }" after a
// function's signature. The body holds one instruction per line (or several separated by ';'):
// the instruction's name and operands; "name:" defines a label.
class AsmParser {
public:
    // Reads the body's tokens after "asm" up to and including the closing brace; at is moved past it.
    static void readBody(const std::vector<DeclToken>& tokens, size_t& at, const std::string& file,
                         std::string& code, uint32_t limits[3]);
    // The code bytes of a body; faults are reported at the function's line.
    static std::vector<uint8_t> assemble(const std::string& code, const AsmPools& pools, const std::string& file,
                                         int line);
};

} // namespace tools
