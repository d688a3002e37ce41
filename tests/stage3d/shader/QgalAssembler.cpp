#include "tests/stage3d/shader/QgalAssembler.h"

#include "stage3d/shader/ShaderBytecode.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace stage3d::shader::testing {

namespace {

std::string trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

uint32_t opcodeOf(const std::string& mnemonic)
{
    for (uint32_t op = 0; op < kOpcodeCount; ++op) {
        if (mnemonic == opcodeInfo(op).mnemonic)
            return op;
    }
    throw std::runtime_error("unknown mnemonic " + mnemonic);
}

int componentOf(char letter)
{
    switch (letter) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: throw std::runtime_error(std::string("bad component ") + letter);
    }
}

// Register name and number at the start of the text; the rest is left in `rest`.
void registerOf(const std::string& text, uint32_t& type, uint32_t& number, std::string& rest)
{
    static const struct { const char* prefix; uint32_t type; } kPrefixes[] = {
        {"intt", kInternalTemporary}, {"addr", kAddressRegister}, {"lit", kLiteral}, {"va", kAttribute},
        {"vc", kConstant}, {"fc", kConstant}, {"vt", kTemporary}, {"ft", kTemporary}, {"op", kOutput},
        {"oc", kOutput}, {"fs", kSampler}, {"od", kDepthOutput}, {"v", kVarying},
    };
    for (const auto& entry : kPrefixes) {
        const std::string prefix = entry.prefix;
        if (text.compare(0, prefix.size(), prefix) != 0)
            continue;
        size_t at = prefix.size();
        size_t digits = at;
        while (digits < text.size() && std::isdigit(uint8_t(text[digits])))
            ++digits;
        type = entry.type;
        number = digits > at ? uint32_t(std::stoul(text.substr(at, digits - at))) : 0;
        rest = text.substr(digits);
        return;
    }
    throw std::runtime_error("bad register " + text);
}

uint8_t swizzleOf(const std::string& letters)
{
    if (letters.empty())
        return kIdentitySwizzle;
    uint8_t swizzle = 0;
    for (int i = 0; i < 4; ++i) {
        const char letter = letters[std::min(size_t(i), letters.size() - 1)];
        swizzle |= uint8_t(componentOf(letter) << (2 * i));
    }
    return swizzle;
}

Destination destinationOf(const std::string& text)
{
    uint32_t type = 0, number = 0;
    std::string rest;
    registerOf(trim(text), type, number, rest);
    uint8_t mask = kMaskAll;
    if (!rest.empty() && rest[0] == '.') {
        mask = 0;
        for (char letter : rest.substr(1))
            mask |= uint8_t(1 << componentOf(letter));
    }
    return Destination::make(type, number, mask);
}

Source samplerOf(uint32_t number, const std::string& options)
{
    uint64_t bits = uint64_t(number) | uint64_t(kSampler) << 32;
    std::stringstream list(options);
    std::string option;
    while (std::getline(list, option, ',')) {
        option = trim(option);
        if (option.empty())
            continue;
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        const long value = equals == std::string::npos ? 1 : std::strtol(option.c_str() + equals + 1, nullptr, 0);
        auto put = [&](int shift, uint64_t width) {
            bits = (bits & ~(width << shift)) | ((uint64_t(value) & width) << shift);
        };
        if (key == "cube")
            bits |= uint64_t(1) << 44;
        else if (key == "dim")
            put(44, 0xF);
        else if (key == "bias")
            put(16, 0xFF);
        else if (key == "format")
            put(40, 0xF);
        else if (key == "special")
            put(48, 0xF);
        else if (key == "wrap")
            put(52, 0xF);
        else if (key == "mip")
            put(56, 0xF);
        else if (key == "filter")
            put(60, 0xF);
        else
            throw std::runtime_error("bad sampler option " + key);
    }
    return {bits};
}

Source sourceOf(const std::string& operand)
{
    const std::string text = trim(operand);
    uint32_t type = 0, number = 0;
    std::string rest;
    const size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        // vc[va0.x+4].swizzle
        uint32_t baseType = 0, ignored = 0;
        registerOf(text.substr(0, bracket), baseType, ignored, rest);
        const size_t close = text.find(']');
        std::string inside = text.substr(bracket + 1, close - bracket - 1);
        uint32_t offset = 0;
        const size_t plus = inside.find('+');
        if (plus != std::string::npos) {
            offset = uint32_t(std::stoul(inside.substr(plus + 1)));
            inside = inside.substr(0, plus);
        }
        uint32_t indexType = 0, indexNumber = 0;
        registerOf(trim(inside), indexType, indexNumber, rest);
        const uint32_t select = rest.size() > 1 ? uint32_t(componentOf(rest[1])) : 0;
        const std::string after = text.substr(close + 1);
        const uint8_t swizzle = swizzleOf(after.size() > 1 ? after.substr(1) : "");
        return {uint64_t(indexNumber) | uint64_t(offset & 0xFF) << 16 | uint64_t(swizzle) << 24 |
                uint64_t(baseType) << 32 | uint64_t(indexType) << 40 | uint64_t(select) << 48 | uint64_t(1) << 63};
    }
    registerOf(text, type, number, rest);
    if (type == kSampler) {
        const size_t open = rest.find('<');
        return samplerOf(number, open == std::string::npos ? "" : rest.substr(open + 1, rest.find('>') - open - 1));
    }
    return Source::make(type, number, swizzleOf(!rest.empty() && rest[0] == '.' ? rest.substr(1) : ""));
}

std::vector<std::string> splitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '<' || c == '[')
            ++depth;
        if (c == '>' || c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!trim(current).empty())
        parts.push_back(trim(current));
    return parts;
}

const char* typeName(uint32_t type, bool fragment)
{
    switch (type) {
    case kAttribute: return "va";
    case kConstant: return fragment ? "fc" : "vc";
    case kTemporary: return fragment ? "ft" : "vt";
    case kOutput: return fragment ? "oc" : "op";
    case kVarying: return "v";
    case kSampler: return "fs";
    case kDepthOutput: return "od";
    case kLiteral: return "lit";
    case kInternalTemporary: return "intt";
    case kAddressRegister: return "addr";
    default: return "?";
    }
}

std::string swizzleText(uint8_t swizzle)
{
    if (swizzle == kIdentitySwizzle)
        return "";
    std::string text = ".";
    for (int i = 0; i < 4; ++i)
        text += "xyzw"[(swizzle >> (2 * i)) & 3];
    return text;
}

std::string sourceText(Source s, bool fragment)
{
    const uint32_t type = s.typeByte();
    if (type == kSampler)
        return "fs" + std::to_string(s.number());
    if (s.indirect()) {
        std::string text = std::string(typeName(type, fragment)) + "[" + typeName(s.indexType(), fragment) +
                           std::to_string(s.number()) + "." + "xyzw"[s.indexSelect() & 3];
        if (s.indirectOffset())
            text += "+" + std::to_string(s.indirectOffset());
        return text + "]" + swizzleText(s.swizzle());
    }
    return typeName(type, fragment) + std::to_string(s.number()) + swizzleText(s.swizzle());
}

} // namespace

std::vector<uint8_t> assemble(uint8_t programType, const std::string& text, uint32_t version)
{
    std::vector<uint8_t> code(kHeaderSize);
    code[0] = kMagic;
    writeU32(&code[1], version);
    code[5] = kTypeTag;
    code[6] = programType;
    std::string normalised = text;
    for (char& c : normalised) {
        if (c == ';')
            c = '\n';
    }
    std::stringstream lines(normalised);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty())
            continue;
        const size_t space = line.find(' ');
        Token token;
        token.opcode = opcodeOf(line.substr(0, space));
        const std::vector<std::string> operands =
            space == std::string::npos ? std::vector<std::string>() : splitOperands(line.substr(space + 1));
        size_t next = 0;
        if (!hasNoDestination(token.opcode) && next < operands.size())
            token.destination = destinationOf(operands[next++]);
        if (next < operands.size())
            token.source1 = sourceOf(operands[next++]);
        if (next < operands.size())
            token.source2 = sourceOf(operands[next++]);
        const size_t at = code.size();
        code.resize(at + kTokenSize);
        token.write(&code[at]);
    }
    return code;
}

std::string disassemble(const std::vector<uint8_t>& code)
{
    if (code.size() < kHeaderSize)
        return "";
    const bool fragment = code[6] == kFragmentProgram;
    std::string out;
    for (size_t i = 0; i < tokenCount(code.size()); ++i) {
        const Token token = Token::read(&code[kHeaderSize + i * kTokenSize]);
        std::string line = opcodeInfo(token.opcode).mnemonic;
        std::vector<std::string> operands;
        if (!hasNoDestination(token.opcode)) {
            const uint32_t type = token.destination.typeByte();
            const uint32_t number = token.destination.number();
            std::string dest = typeName(type, fragment) + (type == kOutput && number == 0 ? "" : std::to_string(number));
            if (token.destination.mask() != kMaskAll) {
                dest += ".";
                for (int c = 0; c < 4; ++c) {
                    if (token.destination.mask() & (1 << c))
                        dest += "xyzw"[c];
                }
            }
            operands.push_back(dest);
        }
        if (opcodeInfo(token.opcode).source1)
            operands.push_back(sourceText(token.source1, fragment));
        if (opcodeInfo(token.opcode).source2)
            operands.push_back(sourceText(token.source2, fragment));
        for (size_t o = 0; o < operands.size(); ++o)
            line += (o ? ", " : " ") + operands[o];
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

} // namespace stage3d::shader::testing
