#include "Assembler.h"

#include "vm/exec/Opcodes.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace exectest {

void u30(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(value ? byte | 0x80 : byte);
    } while (value);
}

namespace {

void s24(std::vector<uint8_t>& out, size_t at, int32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
    out[at + 2] = uint8_t(value >> 16);
}

int opcodeOf(const std::string& name)
{
    for (int op = 0; op < 256; ++op) {
        if (name == vm::opcodeInfo(uint32_t(op)).name)
            return op;
    }
    throw std::runtime_error("unknown instruction " + name);
}

struct Fixup {
    size_t at;
    size_t base;
    std::string label;
};

struct Program {
    std::vector<uint8_t> code;
    std::map<std::string, size_t> labels;
};

Program assembleProgram(const std::string& text)
{
    Program program;
    std::vector<uint8_t>& out = program.code;
    std::vector<Fixup> fixups;
    std::string source = text;
    for (char& c : source) {
        if (c == ';')
            c = '\n';
    }
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> parts;
        std::string word;
        while (words >> word)
            parts.push_back(word);
        if (parts.empty())
            continue;
        while (!parts.empty() && parts[0].back() == ':') {
            program.labels[parts[0].substr(0, parts[0].size() - 1)] = out.size();
            parts.erase(parts.begin());
        }
        if (parts.empty())
            continue;
        int op = opcodeOf(parts[0]);
        size_t start = out.size();
        out.push_back(uint8_t(op));
        auto number = [&](size_t i) { return uint32_t(std::stoll(parts.at(i), nullptr, 0)); };
        if (op == vm::OP_lookupswitch) {
            std::vector<std::string> targets(parts.begin() + 1, parts.end());
            fixups.push_back({out.size(), start, targets.at(0)});
            out.insert(out.end(), 3, 0);
            u30(out, uint32_t(targets.size() - 2));
            for (size_t i = 1; i < targets.size(); ++i) {
                fixups.push_back({out.size(), start, targets[i]});
                out.insert(out.end(), 3, 0);
            }
        } else if (op >= vm::OP_ifnlt && op <= vm::OP_ifstrictne) {
            fixups.push_back({out.size(), out.size() + 3, parts.at(1)});
            out.insert(out.end(), 3, 0);
        } else if (op == vm::OP_pushbyte) {
            out.push_back(uint8_t(number(1)));
        } else if (op == vm::OP_debug) {
            out.push_back(uint8_t(number(1)));
            u30(out, number(2));
            out.push_back(uint8_t(number(3)));
            u30(out, number(4));
        } else {
            for (size_t i = 1; i < parts.size(); ++i)
                u30(out, number(i));
        }
    }
    for (const Fixup& fixup : fixups) {
        size_t target;
        auto found = program.labels.find(fixup.label);
        if (found != program.labels.end())
            target = found->second;
        else
            target = size_t(int64_t(fixup.base) + std::stoll(fixup.label, nullptr, 0));
        s24(out, fixup.at, int32_t(int64_t(target) - int64_t(fixup.base)));
    }
    return program;
}

} // namespace

std::vector<uint8_t> assemble(const std::string& text)
{
    return assembleProgram(text).code;
}

std::vector<uint8_t> methodBody(uint32_t methodId, uint32_t maxStack, uint32_t localCount, uint32_t initScope,
                                uint32_t maxScope, const std::string& code, const std::vector<Handler>& handlers)
{
    Program program = assembleProgram(code);
    auto offset = [&](const std::string& label) {
        auto found = program.labels.find(label);
        return found != program.labels.end() ? uint32_t(found->second) : uint32_t(std::stoul(label, nullptr, 0));
    };
    std::vector<uint8_t> out;
    u30(out, methodId);
    u30(out, maxStack);
    u30(out, localCount);
    u30(out, initScope);
    u30(out, maxScope);
    u30(out, uint32_t(program.code.size()));
    out.insert(out.end(), program.code.begin(), program.code.end());
    u30(out, uint32_t(handlers.size()));
    for (const Handler& handler : handlers) {
        u30(out, offset(handler.from));
        u30(out, offset(handler.to));
        u30(out, offset(handler.target));
        u30(out, handler.typeIndex);
        u30(out, handler.nameIndex);
    }
    u30(out, 0);
    return out;
}

namespace {

void appendString(std::vector<uint8_t>& out, const std::string& value)
{
    u30(out, uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// A pool's count includes its implicit entry 0, except that an empty pool counts 0.
void poolCount(std::vector<uint8_t>& out, size_t entries)
{
    u30(out, entries ? uint32_t(entries + 1) : 0);
}

} // namespace

std::vector<uint8_t> scriptBlock(const BlockPools& pools, uint32_t paramCount, uint8_t flags,
                                 const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out = {16, 0, 46, 0};
    poolCount(out, pools.ints.size());
    for (int32_t value : pools.ints)
        u30(out, uint32_t(value));
    u30(out, 0);
    poolCount(out, pools.doubles.size());
    for (double value : pools.doubles) {
        uint8_t bytes[8];
        std::memcpy(bytes, &value, sizeof bytes);
        out.insert(out.end(), bytes, bytes + 8);
    }
    poolCount(out, pools.strings.size() + 1);
    appendString(out, "");
    for (const std::string& value : pools.strings)
        appendString(out, value);
    u30(out, 2);
    out.push_back(0x16);
    u30(out, 1);
    u30(out, 2);
    u30(out, 1);
    u30(out, 1);
    poolCount(out, pools.publicNames.size() + (pools.runtimeName ? 1 : 0));
    for (uint32_t name : pools.publicNames) {
        out.push_back(0x07);
        u30(out, 1);
        u30(out, name);
    }
    if (pools.runtimeName) {
        out.push_back(0x1B);
        u30(out, 1);
    }
    u30(out, 1);
    u30(out, paramCount);
    u30(out, 0);
    for (uint32_t i = 0; i < paramCount; ++i)
        u30(out, 0);
    u30(out, 0);
    out.push_back(flags);
    u30(out, 0);
    u30(out, 0);
    u30(out, 1);
    u30(out, 0);
    u30(out, 0);
    u30(out, 1);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace exectest
