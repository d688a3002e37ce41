#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exectest {

// Appends value as a variable-length unsigned integer of up to 30 bits.
void u30(std::vector<uint8_t>& out, uint32_t value);

// Byte code from a text with one instruction per line (or several separated by ';'):
// an instruction name and its operands; "name:" defines a label. Branch operands are labels;
// lookupswitch takes its default label and then its case labels. Integers may be negative.
std::vector<uint8_t> assemble(const std::string& text);

// The bytes of one method body entry: the header, the code, the handlers
// (from, to, target, type index, name index, as labels or offsets) and no traits.
struct Handler {
    std::string from;
    std::string to;
    std::string target;
    uint32_t typeIndex = 0;
    uint32_t nameIndex = 0;
};
std::vector<uint8_t> methodBody(uint32_t methodId, uint32_t maxStack, uint32_t localCount, uint32_t initScope,
                                uint32_t maxScope, const std::string& code, const std::vector<Handler>& handlers = {});

// The pools of a block of one script (each without its implicit entry 0): string 1 is "", the
// given strings follow from 2; the public namespace is named by string 1; the names are public
// names of the strings at these pool indices, then, when asked for, one runtime name in the public
// namespace set.
struct BlockPools {
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<uint32_t> publicNames;
    bool runtimeName = false;
};

// The bytes of a block whose one script's initializer (method 0, with paramCount untyped
// parameters and these method flags) has the body, a methodBody of method 0.
std::vector<uint8_t> scriptBlock(const BlockPools& pools, uint32_t paramCount, uint8_t flags,
                                 const std::vector<uint8_t>& body);

} // namespace exectest
