#include "tools/blockgen/AsmParser.h"

#include "tools/blockgen/DeclError.h"
#include "tools/blockgen/DeclLexer.h"

#include "vm/exec/Opcodes.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace tools {

namespace {

void u30(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(value ? byte | 0x80 : byte);
    } while (value);
}

int opcodeNamed(const std::string& name)
{
    for (int op = 0; op < 256; ++op) {
        if (name == vm::opcodeInfo(uint32_t(op)).name && vm::opcodeInfo(uint32_t(op)).operandCount >= 0)
            return op;
    }
    return -1;
}

bool takesMultiname(int op)
{
    switch (op) {
    case vm::OP_getsuper: case vm::OP_setsuper: case vm::OP_callsuper: case vm::OP_callproperty:
    case vm::OP_constructprop: case vm::OP_callproplex: case vm::OP_callsupervoid: case vm::OP_callpropvoid:
    case vm::OP_getdescendants: case vm::OP_findpropstrict: case vm::OP_findproperty: case vm::OP_finddef:
    case vm::OP_getlex: case vm::OP_setproperty: case vm::OP_getproperty: case vm::OP_initproperty:
    case vm::OP_deleteproperty: case vm::OP_coerce: case vm::OP_astype: case vm::OP_istype:
        return true;
    default:
        return false;
    }
}

bool isNumber(const std::string& word)
{
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-');
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// Splits a line into words; a quoted string stays one word (with its quotes).
std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            word += line[i++];
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i++];
            }
            word += '"';
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

} // namespace

void AsmParser::readBody(const std::vector<DeclToken>& tokens, size_t& at, const std::string& file,
                         std::string& code, uint32_t limits[3])
{
    auto fail = [&](const std::string& message) { throw DeclError(file, tokens[at].line, message); };
    auto punct = [&](const char* p) {
        if (tokens[at].kind != DeclToken::Kind::Punct || tokens[at].text != p)
            fail(std::string("expected '") + p + "' in an asm body");
        ++at;
    };
    punct("(");
    for (int i = 0; i < 3; ++i) {
        if (i)
            punct(",");
        if (tokens[at].kind != DeclToken::Kind::Number || !tokens[at].integral || tokens[at].number < 0)
            fail("asm takes (maxStack, localCount, maxScope) as counts");
        limits[i] = uint32_t(tokens[at++].number);
    }
    punct(")");
    punct("{");
    int line = tokens[at].line;
    std::string text;
    while (!(tokens[at].kind == DeclToken::Kind::Punct && tokens[at].text == "}")) {
        const DeclToken& t = tokens[at];
        if (t.kind == DeclToken::Kind::End)
            fail("an asm body ends with '}'");
        if (t.line != line) {
            text += '\n';
            line = t.line;
        }
        if (t.kind == DeclToken::Kind::Punct && t.text == ";") {
            text += '\n';
        } else if (t.kind == DeclToken::Kind::Punct && t.text == ":") {
            text += ':';
        } else if (t.kind == DeclToken::Kind::Punct && t.text == "-") {
            text += " -";
        } else if (t.kind == DeclToken::Kind::Number) {
            char buffer[40];
            if (t.integral)
                std::snprintf(buffer, sizeof buffer, "%.0f", t.number);
            else
                std::snprintf(buffer, sizeof buffer, "%.17g", t.number);
            bool negative = !text.empty() && text.back() == '-';
            text += negative ? buffer : std::string(" ") + buffer;
        } else if (t.kind == DeclToken::Kind::String) {
            text += " " + quoted(t.text);
        } else {
            text += " " + t.text;
        }
        ++at;
    }
    ++at;
    code = text;
}

std::vector<uint8_t> AsmParser::assemble(const std::string& code, const AsmPools& pools, const std::string& file,
                                         int line)
{
    struct Fixup {
        size_t at;
        size_t base;
        std::string label;
    };
    std::vector<uint8_t> out;
    std::vector<Fixup> fixups;
    std::map<std::string, size_t> labels;
    auto fail = [&](const std::string& message) { throw DeclError(file, line, "asm: " + message); };
    std::istringstream lines(code);
    std::string text;
    while (std::getline(lines, text)) {
        std::vector<std::string> words = wordsOf(text);
        while (!words.empty() && words[0].size() > 1 && words[0].back() == ':') {
            std::string label = words[0].substr(0, words[0].size() - 1);
            if (!labels.emplace(label, out.size()).second)
                fail("label " + label + " is defined twice");
            words.erase(words.begin());
        }
        if (words.empty())
            continue;
        int op = opcodeNamed(words[0]);
        if (op < 0)
            fail("unknown instruction " + words[0]);
        size_t start = out.size();
        out.push_back(uint8_t(op));
        auto operand = [&](size_t i) -> const std::string& {
            if (i >= words.size())
                fail(words[0] + " needs more operands");
            return words[i];
        };
        auto number = [&](size_t i) {
            const std::string& word = operand(i);
            if (!isNumber(word))
                fail(words[0] + " takes a number, not " + word);
            return std::stoll(word, nullptr, 0);
        };
        auto stringIndex = [&](size_t i) {
            const std::string& word = operand(i);
            if (word.size() >= 2 && word[0] == '"')
                return pools.string(word.substr(1, word.size() - 2));
            return uint32_t(number(i));
        };
        if (op == vm::OP_lookupswitch) {
            if (words.size() < 3)
                fail("lookupswitch takes a default label and at least one case label");
            fixups.push_back({out.size(), start, words[1]});
            out.insert(out.end(), 3, 0);
            u30(out, uint32_t(words.size() - 3));
            for (size_t i = 2; i < words.size(); ++i) {
                fixups.push_back({out.size(), start, words[i]});
                out.insert(out.end(), 3, 0);
            }
            continue;
        }
        if (op >= vm::OP_ifnlt && op <= vm::OP_ifstrictne) {
            fixups.push_back({out.size(), out.size() + 3, operand(1)});
            out.insert(out.end(), 3, 0);
            continue;
        }
        switch (op) {
        case vm::OP_pushbyte:
            out.push_back(uint8_t(number(1)));
            break;
        case vm::OP_debug:
            out.push_back(uint8_t(number(1)));
            u30(out, stringIndex(2));
            out.push_back(uint8_t(number(3)));
            u30(out, uint32_t(number(4)));
            break;
        case vm::OP_pushstring:
        case vm::OP_debugfile:
        case vm::OP_dxns:
            u30(out, stringIndex(1));
            break;
        case vm::OP_pushint:
            u30(out, pools.integer(int32_t(number(1))));
            break;
        case vm::OP_pushdouble:
            u30(out, pools.number(std::stod(operand(1))));
            break;
        default: {
            int32_t count = vm::opcodeInfo(uint32_t(op)).operandCount;
            for (int32_t i = 1; i <= count; ++i) {
                if (i == 1 && takesMultiname(op) && !isNumber(operand(1)))
                    u30(out, pools.publicName(operand(1)));
                else
                    u30(out, uint32_t(number(size_t(i))));
            }
            break;
        }
        }
        if (words.size() > size_t(vm::opcodeInfo(uint32_t(op)).operandCount) + 1 && op != vm::OP_debug)
            fail(words[0] + " has too many operands");
    }
    for (const Fixup& fixup : fixups) {
        auto found = labels.find(fixup.label);
        if (found == labels.end())
            fail("label " + fixup.label + " is not defined");
        int64_t offset = int64_t(found->second) - int64_t(fixup.base);
        out[fixup.at] = uint8_t(offset);
        out[fixup.at + 1] = uint8_t(offset >> 8);
        out[fixup.at + 2] = uint8_t(offset >> 16);
    }
    return out;
}

} // namespace tools
